/*
 * Builds the name-to-type table once, on the first call, from four groups, then returns the same
 * constant table.
 */
#include "types.hpp"

#include "type_entry.hpp"

namespace pellix_core_tool {

const TypeTable& tool_types()
{
    static const TypeTable types = [] {
        TypeTable table;
        add_capture_types(table);
        add_editor_types(table);
        add_look_types(table);
        add_document_types(table);
        return table;
    }();
    return types;
}

} // namespace pellix_core_tool
