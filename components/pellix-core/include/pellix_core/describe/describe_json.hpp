#pragma once

// The descriptions as a JSON tree, in registration order: what the bindings generator and the
// developer tool read.

#include "pellix_core/describe/type_collection.hpp"
#include "pellix_core/json/node.hpp"

namespace pellix_core::describe {

json::Node to_node(const TypeCollection& types);
json::Node to_node(const DataType& type);

} // namespace pellix_core::describe
