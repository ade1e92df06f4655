/*
 * Gives Node its value semantics and its canonical form. Strings, arrays and objects live on the
 * heap behind a payload pointer that the node owns, so copying clones them and release() deletes
 * them, recursing through the child nodes. Objects keep document order and duplicate keys until
 * value_form sorts them by key and leaves one member per key.
 */
#include "pellix_core/json/node.hpp"

#include <algorithm>

namespace pellix_core::json {

Node::Node(const Node& other)
    : m_payload(other.m_payload)
    , m_meta(other.m_meta)
{
    switch (kind()) {
    case Kind::String:
        // The member initialisers copied the other node's pointer; it must be replaced by a clone,
        // or both nodes would delete the same string.
        m_payload.string = new std::string(*other.m_payload.string);
        break;
    case Kind::Array:
        m_payload.array = new Array(*other.m_payload.array);
        break;
    case Kind::Object:
        m_payload.object = new Object(*other.m_payload.object);
        break;
    default:
        break;
    }
}

Node& Node::operator=(const Node& other)
{
    // The copy is made in full before this node changes, so a failed allocation leaves the old
    // value in place.
    if (this != &other)
        *this = Node(other);
    return *this;
}

void Node::release() noexcept
{
    switch (kind()) {
    case Kind::String:
        delete m_payload.string;
        break;
    case Kind::Array:
        delete m_payload.array;
        break;
    case Kind::Object:
        delete m_payload.object;
        break;
    default:
        break;
    }
    m_meta = 0;
}

Node Node::integer(std::int64_t value)
{
    // Zero and above go to the unsigned overload, so 5 gives the same node whichever signedness it
    // came in with.
    if (value >= 0)
        return integer(static_cast<std::uint64_t>(value));
    Node node(Kind::Negative);
    node.m_payload.negative = value;
    return node;
}

bool operator==(const Node& left, const Node& right)
{
    // Kinds are compared first, so an integer 1 and a float 1.0 differ. Objects compare member by
    // member in stored order, and source offsets play no part.
    if (left.kind() != right.kind())
        return false;
    switch (left.kind()) {
    case Node::Kind::Null:
        return true;
    case Node::Kind::Bool:
        return left.m_payload.boolean == right.m_payload.boolean;
    case Node::Kind::Unsigned:
        return left.m_payload.whole == right.m_payload.whole;
    case Node::Kind::Negative:
        return left.m_payload.negative == right.m_payload.negative;
    case Node::Kind::Float:
        return left.m_payload.real == right.m_payload.real;
    case Node::Kind::String:
        return *left.m_payload.string == *right.m_payload.string;
    case Node::Kind::Array:
        return *left.m_payload.array == *right.m_payload.array;
    case Node::Kind::Object:
        return *left.m_payload.object == *right.m_payload.object;
    }
    return false;
}

const Node* Node::find(std::string_view key) const
{
    const Object* members = as_object();
    if (!members)
        return nullptr;
    // A linear search that returns the first match, so with duplicate keys it can give a different
    // member than value_form keeps.
    for (const Member& member : *members) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

Node Node::value_form() const&
{
    Node copy = *this;
    copy.sort_into_value_form();
    return copy;
}

Node Node::value_form() &&
{
    sort_into_value_form();
    return std::move(*this);
}

void Node::sort_into_value_form()
{
    if (Array* elements = as_array()) {
        for (Node& element : *elements)
            element.sort_into_value_form();
        return;
    }
    Object* members = as_object();
    if (!members)
        return;
    // A stable sort keeps equal keys in document order, so keeping the last of each run is "last wins".
    std::stable_sort(members->begin(), members->end(),
        [](const Member& left, const Member& right) { return left.first < right.first; });
    // Going backwards, unique keeps the last of each run and packs the survivors at the back. For
    // a:1, a:2, b:3 it keeps b:3 and a:2, and base() points at a:2, so the erase drops just the
    // first slot.
    auto last_of_each_key = std::unique(members->rbegin(), members->rend(),
        [](const Member& left, const Member& right) { return left.first == right.first; });
    members->erase(members->begin(), last_of_each_key.base());
    // Children are sorted after the erase, so no work goes into dropped duplicates.
    for (Member& member : *members)
        member.second.sort_into_value_form();
}

} // namespace pellix_core::json
