/*
 * Builds references to the generic Result and Vec types and makes sure the collection holds their
 * definitions. Each definition describes its contents by parameter name and carries the concrete
 * types apart, as arguments.
 */
#include "pellix_core/describe/standard_types.hpp"

namespace pellix_core::describe {
namespace {

Variant positional_variant(std::string name, std::string parameter)
{
    Variant variant{std::move(name), {}, {Field{{}, {}, DataType::generic(std::move(parameter)), {}}}, {}};
    variant.positional = true;
    return variant;
}

// The reference is taken first because `fill` may be handed the moved type; a key already in the
// collection keeps its existing definition.
DataType registered(TypeCollection& types, NamedType type)
{
    DataType reference = DataType::reference(type.full_path(), type.arguments);
    if (!types.contains(type.key()))
        types.fill(std::move(type));
    return reference;
}

} // namespace

DataType result_ref(TypeCollection& types, DataType ok, DataType error)
{
    NamedType result{"Result", std::string(result_module), {},
        EnumShape{{positional_variant("Ok", "T"), positional_variant("Err", "E")}}, {}};
    result.generics = {"T", "E"};
    // Same order as the generics: T stands for the ok type, E for the error.
    result.arguments = {std::move(ok), std::move(error)};
    return registered(types, std::move(result));
}

DataType list_ref(TypeCollection& types, DataType element)
{
    NamedType list{"Vec", std::string(list_module), {}, BuiltinShape{}, {}};
    list.generics = {"T"};
    list.arguments = {std::move(element)};
    return registered(types, std::move(list));
}

} // namespace pellix_core::describe
