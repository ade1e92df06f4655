#pragma once

// Builds a tree from the same stream of calls that TextWriter takes, so a record can be turned
// into a value tree by its ordinary encoder.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pellix_core/json/error.hpp"
#include "pellix_core/json/node.hpp"

namespace pellix_core::json {

class NodeBuilder {
public:
    void null() { add(Node()); }
    void boolean(bool value) { add(Node(value)); }
    void integer(std::uint64_t value) { add(Node::integer(value)); }
    void integer(std::int64_t value) { add(Node::integer(value)); }
    // Non-finite values become null, as they are written.
    void floating(double value);
    void floating(float value);
    void string(std::string_view text);
    // For text a lexer has already checked to be UTF-8.
    void trusted_string(std::string text) { add(Node(std::move(text))); }
    void trusted_key(std::string name);

    void begin_array() { open(Node::array()); }
    void end_array() { m_stack.pop_back(); }
    void begin_object() { open(Node::object()); }
    void key(std::string_view name);
    void end_object() { m_stack.pop_back(); }

    void fail(JsonError error);
    bool failed() const { return m_error.has_value(); }

    JsonResult<Node> finish() &&;

private:
    Node* slot();
    void add(Node value) { *slot() = std::move(value); }
    void open(Node container);

    Node m_root;
    std::vector<Node*> m_stack;
    std::optional<JsonError> m_error;
};

} // namespace pellix_core::json
