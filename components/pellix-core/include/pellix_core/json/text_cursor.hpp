#pragma once

// Reads JSON text front to back, one value at a time. `parse` uses it to build a whole tree; the
// typed reader (`from_text`) reads records straight from it, with no tree in between, and builds a
// tree only of a value it cannot read that way (see `read_streamed` in codec.hpp).
//
// Every read checks the text as strictly as `parse` does, values skipped included. A read that
// fails returns false; the cursor then remembers why, for `syntax_error` or `failure`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pellix_core/json/error.hpp"
#include "pellix_core/json/node.hpp"

namespace pellix_core::json {

// Arrays and objects nested deeper than this are refused, so that no reader, writer or destructor
// can run out of stack on hostile input.
inline constexpr std::size_t max_depth = 128;

// What became of a typed read of one value.
enum class ReadOutcome {
    Read,
    // The text is not JSON, or the value is not what was asked for; the cursor holds the error.
    Failed,
    // Not read: the value must be read from its tree, by the reader of this value or, when an
    // error came back without a place in the text, by the reader of the value that holds it.
    Redo,
};

// How many values each array and object of a text holds, in the order they open: a byte each,
// most containers being small, and the few large ones apart.
class ContainerSizes {
public:
    // A container opens; its size is counted from none.
    std::size_t open();
    void set(std::size_t index, std::uint32_t size);
    // After the last `set`.
    void finish();
    // The size of the container that opened `index`-th; none for one not counted.
    std::size_t at(std::size_t index) const;

private:
    static constexpr std::uint8_t large = 0xFF;
    std::vector<std::uint8_t> m_small;
    std::vector<std::pair<std::size_t, std::uint32_t>> m_large;
};

class TextCursor {
public:
    explicit TextCursor(std::string_view text);

    // Before the document's value: a byte order mark is passed over.
    bool begin_document();
    // After it: only blanks may follow (a NUL byte is not the end).
    bool end_document();

    // The first byte of the next value, blanks passed over; '\0' at the end of the text.
    char peek();

    // One value as a tree, each node remembering where it began.
    bool value(Node& out);
    // One value, checked as thoroughly, nothing kept.
    bool skip();

    // A number, literal or null as a node; Redo for a string, array or object.
    ReadOutcome scalar(Node& out);
    // A string's text, escapes resolved; Redo for any other value. The text stays valid until the
    // next string or key is read.
    ReadOutcome text(std::string_view& out);

    // At a '[' or '{' (see peek). `empty` tells that it closed at once; `size` is a guess at how
    // many values it holds, to reserve room for.
    bool begin_array(bool& empty, std::size_t& size);
    // After an element: whether another follows.
    bool next_element(bool& more);
    bool begin_object(bool& empty);
    // A member's key, up to and past its colon; valid as the text of `text`.
    bool key(std::string_view& out);
    // After a member's value: whether another member follows.
    bool next_member(bool& more);

    // Where reading is, to come back to (see Redo).
    struct Mark {
        const char* at;
        std::size_t depth;
        std::size_t container;
    };
    Mark mark() const { return {m_at, m_depth, m_container}; }
    void rewind(Mark mark);

    // Takes the outcome of reading a value from its tree: Read, or the error kept and Failed when
    // it has a place in the text, Redo when it has none (the value that holds it will place it).
    ReadOutcome settle(JsonResult<void> outcome);

    // Why the text was refused, as `parse` reports it (no position in the message).
    JsonError syntax_error() const;
    // Why a typed read failed, as `from_text` reports it: the message ends with its position.
    // A syntax error anywhere in the text comes before any error of a value.
    JsonError failure() &&;

private:
    enum class Stop { Syntax, TooDeep, Trailing };

    bool stop(Stop why);
    void skip_blanks()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    std::size_t size_of_next_container();
    bool open(std::size_t depth);

    bool value(Node& out, std::size_t depth);
    bool skip(std::size_t depth);
    bool array(Node& out, std::size_t depth);
    bool object(Node& out, std::size_t depth);
    bool literal(std::string_view word);
    bool string(std::string_view& out);
    bool escape(std::string& out);
    std::optional<std::uint32_t> four_hex_digits();
    bool digits();
    bool number(Node& out);
    bool integer(const char* start, Node& out);

    std::string_view m_text;
    const char* m_at;
    const char* m_end;
    std::size_t m_depth = 0;
    bool m_stopped = false;
    Stop m_stop = Stop::Syntax;
    const char* m_stopped_at = nullptr;
    // The error of a value that was not what was asked for (see settle).
    std::optional<JsonError> m_refused;
    // The size of each container in the order they open, counted beforehand.
    ContainerSizes m_sizes;
    std::size_t m_container = 0;
    // A string's text when it held escapes.
    std::string m_unescaped;
};

} // namespace pellix_core::json
