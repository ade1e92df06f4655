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
    m_stack.back()->as_object()->emplace_back(std::move(name), Node());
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

Node* NodeBuilder::slot()
{
    if (m_stack.empty())
        return &m_root;
    Node* container = m_stack.back();
    if (Node::Array* elements = container->as_array())
        return &elements->emplace_back();
    return &container->as_object()->back().second;
}

void NodeBuilder::open(Node container)
{
    Node* target = slot();
    *target = std::move(container);
    m_stack.push_back(target);
}

} // namespace pellix_core::json
