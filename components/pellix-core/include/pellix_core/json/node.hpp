#pragma once

// A parsed JSON value. Objects keep their members as a list, so a tree read from text holds every
// member in document order, duplicates included (the record readers need both to report the
// first bad key and a repeated one). `value_form` gives the tree a parsed value has instead:
// members sorted by key in byte order, the last of several equal keys winning.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pellix_core::json {

class Node {
public:
    using Array = std::vector<Node>;
    using Member = std::pair<std::string, Node>;
    using Object = std::vector<Member>;

    enum class Kind { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

    Node() = default;
    explicit Node(bool value)
        : m_value(value)
    {
    }
    explicit Node(std::string value)
        : m_value(std::move(value))
    {
    }
    explicit Node(std::string_view value)
        : m_value(std::string(value))
    {
    }
    explicit Node(const char* value)
        : m_value(std::string(value))
    {
    }
    explicit Node(Array value)
        : m_value(std::move(value))
    {
    }
    explicit Node(Object value)
        : m_value(std::move(value))
    {
    }

    // Non-negative integers are always held as unsigned, so equal numbers compare equal.
    static Node integer(std::uint64_t value) { return Node(Storage(std::in_place_type<std::uint64_t>, value)); }
    static Node integer(std::int64_t value);
    static Node floating(double value) { return Node(Storage(std::in_place_type<double>, value)); }
    static Node array() { return Node(Array{}); }
    static Node object() { return Node(Object{}); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool is_null() const { return kind() == Kind::Null; }

    // Each returns null when the node is of another kind.
    const bool* as_bool() const { return std::get_if<bool>(&m_value); }
    const std::uint64_t* as_unsigned() const { return std::get_if<std::uint64_t>(&m_value); }
    const std::int64_t* as_negative() const { return std::get_if<std::int64_t>(&m_value); }
    const double* as_float() const { return std::get_if<double>(&m_value); }
    const std::string* as_string() const { return std::get_if<std::string>(&m_value); }
    const Array* as_array() const { return std::get_if<Array>(&m_value); }
    const Object* as_object() const { return std::get_if<Object>(&m_value); }
    Array* as_array() { return std::get_if<Array>(&m_value); }
    Object* as_object() { return std::get_if<Object>(&m_value); }

    // The first member named `key` of an object; null when there is none or this is no object.
    const Node* find(std::string_view key) const;

    // A copy with every object, at every depth, sorted by key in byte order and holding each key once
    // (the last value given for it).
    Node value_form() const&;
    Node value_form() &&;

    friend bool operator==(const Node& left, const Node& right) = default;

private:
    using Storage = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;
    explicit Node(Storage value)
        : m_value(std::move(value))
    {
    }

    void sort_into_value_form();

    Storage m_value;
};

} // namespace pellix_core::json
