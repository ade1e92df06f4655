#pragma once

// Writes JSON text from a stream of calls, compact (no blanks) or pretty (two-blank indent,
// ": " after keys, no final line feed). The value encoders of every record drive a writer or a
// NodeBuilder through the same calls.
//
// A failure (text that is not UTF-8) is kept and reported by `finish`; later calls are ignored,
// so encoders need not check after every value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/json/error.hpp"
#include "pellix_core/json/node.hpp"

namespace pellix_core::json {

enum class Layout { Compact, Pretty };

class TextWriter {
public:
    explicit TextWriter(Layout layout = Layout::Compact)
        : m_layout(layout)
    {
    }

    void null();
    void boolean(bool value);
    void integer(std::uint64_t value);
    void integer(std::int64_t value);
    // Non-finite values are written as null.
    void floating(double value);
    void floating(float value);
    void string(std::string_view text);

    void begin_array();
    void end_array();
    void begin_object();
    void key(std::string_view name);
    void end_object();

    void fail(JsonError error);
    bool failed() const { return m_error.has_value(); }

    JsonResult<std::string> finish() &&;

private:
    template <class Float>
    void write_float(Float value);
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void new_line();
    void quoted(std::string_view text);

    Layout m_layout;
    std::string m_out;
    // One entry per open container: whether it holds an element yet.
    std::vector<bool> m_open;
    bool m_after_key = false;
    std::optional<JsonError> m_error;
};

// Writes a tree in its own member order.
template <class Sink>
void write_node(Sink& sink, const Node& node)
{
    switch (node.kind()) {
    case Node::Kind::Null:
        return sink.null();
    case Node::Kind::Bool:
        return sink.boolean(*node.as_bool());
    case Node::Kind::Unsigned:
        return sink.integer(*node.as_unsigned());
    case Node::Kind::Negative:
        return sink.integer(*node.as_negative());
    case Node::Kind::Float:
        return sink.floating(*node.as_float());
    case Node::Kind::String:
        return sink.string(*node.as_string());
    case Node::Kind::Array:
        sink.begin_array();
        for (const Node& element : *node.as_array())
            write_node(sink, element);
        return sink.end_array();
    case Node::Kind::Object:
        sink.begin_object();
        for (const auto& [name, value] : *node.as_object()) {
            sink.key(name);
            write_node(sink, value);
        }
        return sink.end_object();
    }
}

// The text of a tree, in its own member order.
JsonResult<std::string> to_text(const Node& node, Layout layout = Layout::Compact);

} // namespace pellix_core::json
