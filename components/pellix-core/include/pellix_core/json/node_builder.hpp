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

    void begin_array() { open(/*object=*/false); }
    void end_array();
    void begin_object() { open(/*object=*/true); }
    void key(std::string_view name);
    void end_object();

    void fail(JsonError error);
    bool failed() const { return m_error.has_value(); }

    JsonResult<Node> finish() &&;

private:
    // The elements or members of one open container. Each depth keeps its buffers from one
    // container to the next, and a closed container gets a vector of exactly its size: one
    // allocation per container instead of one per doubling.
    struct Frame {
        bool object = false;
        Node::Array elements;
        Node::Object members;
    };

    void add(Node value);
    void open(bool object);
    Frame& top() { return m_frames[m_depth - 1]; }

    Node m_root;
    std::vector<Frame> m_frames;
    std::size_t m_depth = 0;
    std::optional<JsonError> m_error;
};

} // namespace pellix_core::json
