#pragma once

// Writes JSON text from a stream of calls, compact (no blanks) or pretty (two-blank indent,
// ": " after keys, no final line feed). The value encoders of every record drive a writer or a
// NodeBuilder through the same calls.
//
// A failure (text that is not UTF-8) is kept and reported by `finish`; later calls are ignored,
// so encoders need not check after every value.
//
// A writer given a TextOutput hands its text on in pieces of about 64 KB as it goes, so that a
// large document is never held whole; what was handed on before a failure stays with the output,
// which must then be thrown away.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/json/error.hpp"
#include "pellix_core/json/node.hpp"

namespace pellix_core::json {

enum class Layout { Compact, Pretty };

// Where a streaming writer's text goes.
class TextOutput {
public:
    virtual ~TextOutput() = default;
    // False when the text could not be taken; the writer then stops with a write error.
    virtual bool write(std::string_view text) = 0;
};

class TextWriter {
public:
    explicit TextWriter(Layout layout = Layout::Compact)
        : m_layout(layout)
    {
    }
    // Streams the text to `output`, which must outlive the writer; see finish_output.
    explicit TextWriter(TextOutput& output, Layout layout = Layout::Compact);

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

    // The whole text, for a writer without an output.
    JsonResult<std::string> finish() &&;
    // Hands the rest of the text to the output.
    JsonResult<void> finish_output() &&;

private:
    template <class Float>
    void write_float(Float value);
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void new_line();
    void quoted(std::string_view text);
    void escaped(std::string_view text, bool checked);

    // Room for `size` more bytes at the end of the text, returned; `commit` takes what was used.
    char* room(std::size_t size)
    {
        if (m_text.size() - m_used < size)
            make_room(size);
        return m_text.data() + m_used;
    }
    void commit(const char* end) { m_used = static_cast<std::size_t>(end - m_text.data()); }
    void put(char c) { *room(1) = c, ++m_used; }
    void append(std::string_view text);
    void make_room(std::size_t size);
    void flush();

    Layout m_layout;
    TextOutput* m_output = nullptr;
    // The text, or the part of it not yet handed on: the first `m_used` bytes of `m_text`.
    std::string m_text;
    std::size_t m_used = 0;
    std::size_t m_depth = 0;
    // The open container holds an element, so the next one takes a comma.
    bool m_has_element = false;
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

// Streams to a stdio file (stdout, say), which stays open.
class FileOutput final : public TextOutput {
public:
    explicit FileOutput(std::FILE* file)
        : m_file(file)
    {
    }
    bool write(std::string_view text) override;

private:
    std::FILE* m_file;
};

// The text of a tree, in its own member order.
JsonResult<std::string> to_text(const Node& node, Layout layout = Layout::Compact);

} // namespace pellix_core::json
