#pragma once

// One entry of the tool's type table. The entries are spread over a few files because each
// instantiates the JSON codecs of its types, the slowest code of the build to compile.

#include "pellix_core/json/json.hpp"
#include "types.hpp"

namespace pellix_core_tool {

template <class T>
pellix_core::Result<std::string> round_trip(std::string_view input, ReadMode mode, Output output)
{
    namespace json = pellix_core::json;
    auto value = mode == ReadMode::Text ? json::from_text<T>(input) : json::from_value_text<T>(input);
    if (!value)
        return std::unexpected(std::move(value).error());
    if (output == Output::SortedValue) {
        auto tree = PELLIX_TRY(json::to_value(*value));
        return json::to_text(tree);
    }
    return json::to_text(*value, output == Output::Pretty ? json::Layout::Pretty : json::Layout::Compact);
}

template <class T>
ToolType entry()
{
    return {round_trip<T>, [](pellix_core::describe::TypeCollection& types) { pellix_core::json::Codec<T>::describe(types); }};
}

// Each group of types adds its entries to the table.
void add_capture_types(TypeTable& types);
void add_editor_types(TypeTable& types);
void add_look_types(TypeTable& types);
void add_document_types(TypeTable& types);

} // namespace pellix_core_tool
