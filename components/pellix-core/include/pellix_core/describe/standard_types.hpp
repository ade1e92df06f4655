#pragma once

// The generic descriptions the bindings provide themselves: the standard result (`Ok` then `Err`,
// one positional field each, no docs or attributes) and the list. Each instantiation is one entry
// of the collection, keyed by its arguments; a reference to it carries the same arguments.

#include <string_view>

#include "pellix_core/describe/type_collection.hpp"

namespace pellix_core::describe {

inline constexpr std::string_view result_module = "std::result";
inline constexpr std::string_view list_module = "std::vec";

// The arguments are described by the caller first, so the types they name come before the entry.
DataType result_ref(TypeCollection& types, DataType ok, DataType error);
DataType list_ref(TypeCollection& types, DataType element);

} // namespace pellix_core::describe
