#pragma once

// The types the tool knows by name. Adding a type is one line in one of the types_*.cpp files.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "pellix_core/describe/type_collection.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_core/result.hpp"

namespace pellix_core_tool {

enum class ReadMode { Text, Value };
enum class Output { Compact, Pretty, SortedValue };

struct ToolType {
    // Reads the type from `input` and writes it back in the asked form.
    std::function<pellix_core::Result<std::string>(std::string_view input, ReadMode, Output)> round_trip;
    std::function<void(pellix_core::describe::TypeCollection&)> describe;
};

using TypeTable = std::map<std::string, ToolType, std::less<>>;

const TypeTable& tool_types();

} // namespace pellix_core_tool
