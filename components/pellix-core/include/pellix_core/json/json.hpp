#pragma once

// The JSON operations every shared type offers, through its Codec:
//   to_text    compact (command replies, events) or pretty (files) text, keys in declaration order
//   write_text the same text streamed to an output, for documents too large to hold twice
//   to_value   a value tree, objects sorted by key in byte order (the project file, the marker)
//   from_text  read from text: members in document order, duplicates refused; an error's
//              message ends with where reading stopped, " at line L column C" (see with_position)
//   from_value_text / read   read from a parsed value (command arguments): keys in byte order

#include <string>
#include <string_view>

#include "pellix_core/json/codec.hpp"
#include "pellix_core/json/enum_codec.hpp"
#include "pellix_core/json/error.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/json/node_builder.hpp"
#include "pellix_core/json/pair_codec.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/record_codec.hpp"
#include "pellix_core/json/tagged_codec.hpp"
#include "pellix_core/json/wrapper_codec.hpp"
#include "pellix_core/json/writer.hpp"

namespace pellix_core::json {

template <class T>
JsonResult<std::string> to_text(const T& value, Layout layout = Layout::Compact)
{
    TextWriter writer(layout);
    Codec<T>::write(writer, value);
    return std::move(writer).finish();
}

// The text of `to_text`, handed to `output` as it is written (see TextOutput).
template <class T>
JsonResult<void> write_text(const T& value, TextOutput& output, Layout layout = Layout::Compact)
{
    TextWriter writer(output, layout);
    Codec<T>::write(writer, value);
    return std::move(writer).finish_output();
}

template <class T>
JsonResult<Node> to_value(const T& value)
{
    NodeBuilder builder;
    Codec<T>::write(builder, value);
    auto tree = std::move(builder).finish();
    if (!tree)
        return tree;
    return std::move(*tree).value_form();
}

// Reads a tree as it stands.
template <class T>
JsonResult<T> read(const Node& node)
{
    T value{};
    auto outcome = Codec<T>::read(node, value);
    if (!outcome)
        return std::unexpected(std::move(outcome).error());
    return value;
}

// Reads a tree parsed from `text`, as from_text does: an error's message ends with its position.
template <class T>
JsonResult<T> read_from_text_tree(const Node& tree, std::string_view text)
{
    auto value = read<T>(tree);
    if (!value)
        return std::unexpected(with_position(std::move(value).error(), text));
    return value;
}

// Read straight from the text where the codecs allow (see read_streamed), with the result and
// the errors of reading the text's tree.
template <class T>
JsonResult<T> from_text(std::string_view text)
{
    TextCursor cursor(text);
    T value{};
    if (cursor.begin_document() && read_streamed(cursor, value) == ReadOutcome::Read && cursor.end_document())
        return value;
    return std::unexpected(std::move(cursor).failure());
}

template <class T>
JsonResult<T> from_value_text(std::string_view text)
{
    auto tree = parse_value(text);
    if (!tree)
        return std::unexpected(std::move(tree).error());
    return read<T>(*tree);
}

} // namespace pellix_core::json
