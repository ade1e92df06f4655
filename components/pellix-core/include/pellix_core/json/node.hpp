#pragma once

// A parsed JSON value. Objects keep their members as a list, so a tree read from text holds every
// member in document order, duplicates included (the record readers need both to report the
// first bad key and a repeated one). `value_form` gives the tree a parsed value has instead:
// members sorted by key in byte order, the last of several equal keys winning.
//
// A node is 16 bytes: a scalar is held in place, text and containers on the heap, so a tree read
// from a large document costs about as much as a tree of nlohmann's. A node read from text also
// remembers where its value began there, which the record readers use to say where reading stopped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellix_core::json {

class Node {
public:
    using Array = std::vector<Node>;
    using Member = std::pair<std::string, Node>;
    using Object = std::vector<Member>;

    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

    Node() = default;
    explicit Node(bool value)
        : m_meta(static_cast<std::uint64_t>(Kind::Bool))
    {
        m_payload.boolean = value;
    }
    explicit Node(std::string value)
        : Node(Kind::String)
    {
        m_payload.string = new std::string(std::move(value));
    }
    explicit Node(std::string_view value)
        : Node(std::string(value))
    {
    }
    explicit Node(const char* value)
        : Node(std::string(value))
    {
    }
    explicit Node(Array value)
        : Node(Kind::Array)
    {
        m_payload.array = new Array(std::move(value));
    }
    explicit Node(Object value)
        : Node(Kind::Object)
    {
        m_payload.object = new Object(std::move(value));
    }

    Node(const Node& other);
    Node(Node&& other) noexcept
        : m_payload(other.m_payload)
        , m_meta(other.m_meta)
    {
        other.m_meta = 0;
    }
    Node& operator=(const Node& other);
    Node& operator=(Node&& other) noexcept
    {
        if (this == &other)
            return *this;
        // `other` may live inside this node, so it is taken before this node's own value is freed.
        const Payload payload = other.m_payload;
        const std::uint64_t meta = other.m_meta;
        other.m_meta = 0;
        if (holds_heap())
            release();
        m_payload = payload;
        m_meta = meta;
        return *this;
    }
    ~Node()
    {
        if (holds_heap())
            release();
    }

    // Non-negative integers are always held as unsigned, so equal numbers compare equal.
    static Node integer(std::uint64_t value)
    {
        Node node(Kind::Unsigned);
        node.m_payload.whole = value;
        return node;
    }
    static Node integer(std::int64_t value);
    static Node floating(double value)
    {
        Node node(Kind::Float);
        node.m_payload.real = value;
        return node;
    }
    static Node array() { return Node(Array{}); }
    static Node object() { return Node(Object{}); }

    Kind kind() const { return static_cast<Kind>(m_meta & kind_mask); }
    bool is_null() const { return kind() == Kind::Null; }

    // Each returns null when the node is of another kind.
    const bool* as_bool() const { return kind() == Kind::Bool ? &m_payload.boolean : nullptr; }
    const std::uint64_t* as_unsigned() const { return kind() == Kind::Unsigned ? &m_payload.whole : nullptr; }
    const std::int64_t* as_negative() const { return kind() == Kind::Negative ? &m_payload.negative : nullptr; }
    const double* as_float() const { return kind() == Kind::Float ? &m_payload.real : nullptr; }
    const std::string* as_string() const { return kind() == Kind::String ? m_payload.string : nullptr; }
    const Array* as_array() const { return kind() == Kind::Array ? m_payload.array : nullptr; }
    const Object* as_object() const { return kind() == Kind::Object ? m_payload.object : nullptr; }
    Array* as_array() { return kind() == Kind::Array ? m_payload.array : nullptr; }
    Object* as_object() { return kind() == Kind::Object ? m_payload.object : nullptr; }

    // The first member named `key` of an object; null when there is none or this is no object.
    const Node* find(std::string_view key) const;

    // A copy with every object, at every depth, sorted by key in byte order and holding each key once
    // (the last value given for it).
    Node value_form() const&;
    Node value_form() &&;

    // Where the value began in the text it was read from, as a byte offset; none for a node made
    // in code. Copies keep it; it takes no part in comparisons.
    std::optional<std::uint64_t> source_offset() const
    {
        if (m_meta >> kind_bits == 0)
            return std::nullopt;
        return (m_meta >> kind_bits) - 1;
    }
    void set_source_offset(std::uint64_t offset) { m_meta = (m_meta & kind_mask) | ((offset + 1) << kind_bits); }

    friend bool operator==(const Node& left, const Node& right);

private:
    static constexpr unsigned kind_bits = 8;
    static constexpr std::uint64_t kind_mask = (std::uint64_t{1} << kind_bits) - 1;

    union Payload {
        bool boolean;
        std::uint64_t whole;
        std::int64_t negative;
        double real;
        std::string* string;
        Array* array;
        Object* object;
    };

    explicit Node(Kind kind)
        : m_meta(static_cast<std::uint64_t>(kind))
    {
    }

    // Text and containers live on the heap; scalars, read by the thousand, free nothing.
    bool holds_heap() const { return kind() >= Kind::String; }
    void release() noexcept;
    void sort_into_value_form();

    Payload m_payload{.whole = 0};
    // The kind in the low byte; above it the source offset plus one, or zero for none.
    std::uint64_t m_meta = 0;
};

static_assert(sizeof(Node) == 16);

} // namespace pellix_core::json
