#include "pellix_core/json/node_builder.hpp"

#include <charconv>
#include <cmath>

#include "pellix_core/json/utf8.hpp"

namespace pellix_core::json {

void NodeBuilder::floating(double value)
{
    add(std::isfinite(value) ? Node::floating(value) : Node());
}

// A float's shortest digits are kept by storing the double those digits denote, not the widened float.
void NodeBuilder::floating(float value)
{
    if (!std::isfinite(value))
        return add(Node());
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double widened = 0;
    std::from_chars(text, end, widened);
    add(Node::floating(widened));
}

void NodeBuilder::string(std::string_view text)
{
    // On failure the tree still gets a value, so that the calls that follow stay balanced.
    if (!is_valid_utf8(text)) {
        fail(JsonError::write("text is not valid UTF-8"));
        return add(Node());
    }
    add(Node(text));
}

void NodeBuilder::key(std::string_view name)
{
    if (!is_valid_utf8(name)) {
        fail(JsonError::write("text is not valid UTF-8"));
        return trusted_key(std::string());
    }
    trusted_key(std::string(name));
}

void NodeBuilder::trusted_key(std::string name)
{
    Node::Member& member = top().members.emplace_back();
    member.first = std::move(name);
}

void NodeBuilder::fail(JsonError error)
{
    if (!m_error)
        m_error = std::move(error);
}

JsonResult<Node> NodeBuilder::finish() &&
{
    if (m_error)
        return std::unexpected(std::move(*m_error));
    return std::move(m_root);
}

void NodeBuilder::add(Node value)
{
    if (m_depth == 0) {
        m_root = std::move(value);
        return;
    }
    Frame& frame = top();
    // Inside an object a value always follows its key, which left a member waiting for it.
    if (frame.object)
        frame.members.back().second = std::move(value);
    else
        frame.elements.push_back(std::move(value));
}

void NodeBuilder::open(bool object)
{
    if (m_frames.size() == m_depth)
        m_frames.emplace_back();
    ++m_depth;
    Frame& frame = top();
    frame.object = object;
    frame.elements.clear();
    frame.members.clear();
}

void NodeBuilder::end_array()
{
    Frame& frame = top();
    Node closed(
        Node::Array(std::make_move_iterator(frame.elements.begin()), std::make_move_iterator(frame.elements.end())));
    --m_depth;
    add(std::move(closed));
}

void NodeBuilder::end_object()
{
    Frame& frame = top();
    Node closed(
        Node::Object(std::make_move_iterator(frame.members.begin()), std::make_move_iterator(frame.members.end())));
    --m_depth;
    add(std::move(closed));
}

} // namespace pellix_core::json
