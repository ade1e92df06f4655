#include "pellix_core/json/node.hpp"

#include <algorithm>

namespace pellix_core::json {

Node Node::integer(std::int64_t value)
{
    if (value >= 0)
        return integer(static_cast<std::uint64_t>(value));
    return Node(Storage(std::in_place_type<std::int64_t>, value));
}

const Node* Node::find(std::string_view key) const
{
    const Object* members = as_object();
    if (!members)
        return nullptr;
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
    auto last_of_each_key = std::unique(members->rbegin(), members->rend(),
        [](const Member& left, const Member& right) { return left.first == right.first; });
    members->erase(members->begin(), last_of_each_key.base());
    for (Member& member : *members)
        member.second.sort_into_value_form();
}

} // namespace pellix_core::json
