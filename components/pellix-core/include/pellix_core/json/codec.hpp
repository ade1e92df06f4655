#pragma once

// Codec<T> reads, writes and describes one type:
//   static JsonResult<void> read(const Node&, T& out);         out is untouched on failure only for leaves
//   static ReadOutcome stream(TextCursor&, T& out);            optional: reads straight from text (below)
//   template <class Sink> static void write(Sink&, const T&);   Sink: TextWriter or NodeBuilder
//   static describe::DataType describe(describe::TypeCollection&);
// This header holds the standard values; records and enums get theirs from their schema
// (record_codec.hpp, enum_codec.hpp, tagged_codec.hpp).

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/describe/type_collection.hpp"
#include "pellix_core/json/error.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/json/text_cursor.hpp"

namespace pellix_core::json {

template <class T>
struct Codec;

// Reads one value of T from text. A codec with a `stream` reads it straight from the cursor and
// says Redo for anything it does not take in its stride (another form, an error of any kind);
// the value is then read again from its tree by `read`, which gives the error its exact text and
// place. So a value read from text is always what `read` makes of the tree of that text.
template <class T>
ReadOutcome read_streamed(TextCursor& cursor, T& out)
{
    if constexpr (requires { Codec<T>::stream(cursor, out); }) {
        const TextCursor::Mark start = cursor.mark();
        const ReadOutcome streamed = Codec<T>::stream(cursor, out);
        if (streamed != ReadOutcome::Redo)
            return streamed;
        cursor.rewind(start);
    }
    Node tree;
    if (!cursor.value(tree))
        return ReadOutcome::Failed;
    return cursor.settle(Codec<T>::read(tree, out));
}

// A scalar read from its node, as it stands in the text.
template <class T>
ReadOutcome stream_scalar(TextCursor& cursor, T& out)
{
    Node node;
    const ReadOutcome lexed = cursor.scalar(node);
    if (lexed != ReadOutcome::Read)
        return lexed;
    return cursor.settle(Codec<T>::read(node, out));
}

// What a value turned out to be, for invalid-type and invalid-value errors: "string \"x\"",
// "integer `5`", "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
// Text is quoted up to its first hundred characters.
std::string describe_unexpected(const Node& node);

// An error that no inner value has placed is placed at `node`: reading stopped at the end of the
// value being read. Nothing changes for a node made in code, which has no place in a text.
JsonResult<void> placed(JsonResult<void> outcome, const Node& node);

JsonResult<void> read_bool(const Node& node, bool& out);
JsonResult<void> read_text(const Node& node, std::string& out);
JsonResult<void> read_path(const Node& node, std::filesystem::path& out);
// A path kept as its text: the same check as read_path.
JsonResult<void> read_path_text(const Node& node, std::string& out);
JsonResult<void> read_float(const Node& node, double& out);
JsonResult<void> read_float(const Node& node, float& out);
// Only integer lexemes within [min, max]; `expected` names the type ("u32").
JsonResult<void> read_unsigned(const Node& node, std::uint64_t max, std::string_view expected, std::uint64_t& out);
JsonResult<void> read_signed(
    const Node& node, std::int64_t min, std::int64_t max, std::string_view expected, std::int64_t& out);

template <>
struct Codec<bool> {
    static JsonResult<void> read(const Node& node, bool& out) { return read_bool(node, out); }
    static ReadOutcome stream(TextCursor& cursor, bool& out) { return stream_scalar(cursor, out); }
    template <class Sink>
    static void write(Sink& sink, bool value)
    {
        sink.boolean(value);
    }
    static describe::DataType describe(describe::TypeCollection&)
    {
        return describe::DataType::primitive(describe::Primitive::Bool);
    }
};

template <>
struct Codec<std::string> {
    static JsonResult<void> read(const Node& node, std::string& out) { return read_text(node, out); }
    static ReadOutcome stream(TextCursor& cursor, std::string& out)
    {
        std::string_view text;
        const ReadOutcome read = cursor.text(text);
        if (read == ReadOutcome::Read)
            out.assign(text);
        return read;
    }
    template <class Sink>
    static void write(Sink& sink, const std::string& value)
    {
        sink.string(value);
    }
    static describe::DataType describe(describe::TypeCollection&)
    {
        return describe::DataType::primitive(describe::Primitive::String);
    }
};

// Paths are UTF-8 text; one that is not fails the write.
template <>
struct Codec<std::filesystem::path> {
    static JsonResult<void> read(const Node& node, std::filesystem::path& out) { return read_path(node, out); }
    static ReadOutcome stream(TextCursor& cursor, std::filesystem::path& out)
    {
        std::string_view text;
        const ReadOutcome read = cursor.text(text);
        if (read == ReadOutcome::Read)
            out = text;
        return read;
    }
    template <class Sink>
    static void write(Sink& sink, const std::filesystem::path& value)
    {
        sink.string(value.native());
    }
    static describe::DataType describe(describe::TypeCollection&)
    {
        return describe::DataType::primitive(describe::Primitive::Path);
    }
};

template <std::floating_point Float>
requires(std::same_as<Float, float> || std::same_as<Float, double>) struct Codec<Float> {
    static JsonResult<void> read(const Node& node, Float& out) { return read_float(node, out); }
    static ReadOutcome stream(TextCursor& cursor, Float& out) { return stream_scalar(cursor, out); }
    template <class Sink>
    static void write(Sink& sink, Float value)
    {
        sink.floating(value);
    }
    static describe::DataType describe(describe::TypeCollection&)
    {
        return describe::DataType::primitive(sizeof(Float) == 4 ? describe::Primitive::F32 : describe::Primitive::F64);
    }
};

template <std::integral Integer>
requires(!std::same_as<Integer, bool> && !std::same_as<Integer, char>) struct Codec<Integer> {
    static constexpr bool is_signed = std::numeric_limits<Integer>::is_signed;
    static constexpr std::size_t bits = 8 * sizeof(Integer);

    static constexpr std::string_view type_name()
    {
        constexpr std::string_view unsigned_names[] = {"u8", "u16", "u32", "u64"};
        constexpr std::string_view signed_names[] = {"i8", "i16", "i32", "i64"};
        constexpr std::size_t index = bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 2 : 3;
        return is_signed ? signed_names[index] : unsigned_names[index];
    }

    static JsonResult<void> read(const Node& node, Integer& out)
    {
        if constexpr (is_signed) {
            std::int64_t value = 0;
            auto read = read_signed(
                node, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max(), type_name(), value);
            if (read)
                out = static_cast<Integer>(value);
            return read;
        } else {
            std::uint64_t value = 0;
            auto read = read_unsigned(node, std::numeric_limits<Integer>::max(), type_name(), value);
            if (read)
                out = static_cast<Integer>(value);
            return read;
        }
    }

    static ReadOutcome stream(TextCursor& cursor, Integer& out) { return stream_scalar(cursor, out); }

    template <class Sink>
    static void write(Sink& sink, Integer value)
    {
        if constexpr (is_signed)
            sink.integer(static_cast<std::int64_t>(value));
        else
            sink.integer(static_cast<std::uint64_t>(value));
    }

    static describe::DataType describe(describe::TypeCollection&)
    {
        using describe::Primitive;
        constexpr Primitive unsigned_kinds[] = {Primitive::U8, Primitive::U16, Primitive::U32, Primitive::U64};
        constexpr Primitive signed_kinds[] = {Primitive::I8, Primitive::I16, Primitive::I32, Primitive::I64};
        constexpr std::size_t index = bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 2 : 3;
        return describe::DataType::primitive(is_signed ? signed_kinds[index] : unsigned_kinds[index]);
    }
};

// Null reads as absent; absent is written as null.
template <class T>
struct Codec<std::optional<T>> {
    static JsonResult<void> read(const Node& node, std::optional<T>& out)
    {
        if (node.is_null()) {
            out.reset();
            return {};
        }
        T value{};
        auto read = Codec<T>::read(node, value);
        if (read)
            out = std::move(value);
        return read;
    }

    static ReadOutcome stream(TextCursor& cursor, std::optional<T>& out)
    {
        if (cursor.peek() == 'n') {
            Node null;
            const ReadOutcome read = cursor.scalar(null);
            if (read == ReadOutcome::Read)
                out.reset();
            return read;
        }
        T value{};
        const ReadOutcome read = read_streamed(cursor, value);
        if (read == ReadOutcome::Read)
            out = std::move(value);
        return read;
    }

    template <class Sink>
    static void write(Sink& sink, const std::optional<T>& value)
    {
        if (!value)
            return sink.null();
        Codec<T>::write(sink, *value);
    }

    static describe::DataType describe(describe::TypeCollection& types)
    {
        return describe::DataType::optional(Codec<T>::describe(types));
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static JsonResult<void> read(const Node& node, std::vector<T>& out)
    {
        const Node::Array* elements = node.as_array();
        if (!elements)
            return placed(std::unexpected(JsonError::invalid_type(describe_unexpected(node), "a sequence")), node);
        std::vector<T> values(elements->size());
        for (std::size_t at = 0; at < elements->size(); ++at) {
            auto read = Codec<T>::read((*elements)[at], values[at]);
            if (!read)
                return read;
        }
        out = std::move(values);
        return {};
    }

    static ReadOutcome stream(TextCursor& cursor, std::vector<T>& out)
    {
        if (cursor.peek() != '[')
            return ReadOutcome::Redo;
        bool empty = false;
        std::size_t size = 0;
        if (!cursor.begin_array(empty, size))
            return ReadOutcome::Failed;
        std::vector<T> values;
        // The size is counted from text not yet checked: taken whole only once that much of it
        // has proved to be elements, so that a run of commas cannot reserve room for millions.
        constexpr std::size_t trusted_size = 1024;
        values.reserve(std::min(size, trusted_size));
        for (bool more = !empty; more;) {
            if (values.size() == trusted_size)
                values.reserve(size);
            T value{};
            const ReadOutcome read = read_streamed(cursor, value);
            if (read != ReadOutcome::Read)
                return read;
            values.push_back(std::move(value));
            if (!cursor.next_element(more))
                return ReadOutcome::Failed;
        }
        out = std::move(values);
        return ReadOutcome::Read;
    }

    template <class Sink>
    static void write(Sink& sink, const std::vector<T>& values)
    {
        sink.begin_array();
        for (const T& value : values)
            Codec<T>::write(sink, value);
        sink.end_array();
    }

    static describe::DataType describe(describe::TypeCollection& types)
    {
        return describe::DataType::list(Codec<T>::describe(types));
    }
};

} // namespace pellix_core::json
