/*
 * Renders a collection of described types as a JSON tree, one object per named type. The
 * collection's overload walks the types and hands attributes, fields and shapes to the file-local
 * overloads, which come down to the one for a DataType. That one calls itself for nested types,
 * directly or through `list_of`. Members keep the order they are listed in here, and nothing is
 * shared between calls.
 */
#include "pellix_core/describe/describe_json.hpp"

#include <string>

namespace pellix_core::describe {
namespace {

using json::Node;

// Copies the members, since an initializer list gives only const access to its elements; a nested
// tree is therefore copied once at each level it is wrapped in.
Node member_list(std::initializer_list<Node::Member> members)
{
    return Node(Node::Object(members));
}

Node list_of(const std::vector<DataType>& types)
{
    Node::Array list;
    for (const DataType& type : types)
        list.push_back(to_node(type));
    return Node(std::move(list));
}

Node text_list(const std::vector<std::string>& texts)
{
    Node::Array list;
    for (const std::string& text : texts)
        list.push_back(Node(text));
    return Node(std::move(list));
}

} // namespace

// Each type becomes an object whose first key names its kind, so a reader can tell kinds apart by
// that key: an optional list of a generic T gives {"optional":{"list":{"generic":"T"}}}.
Node to_node(const DataType& type)
{
    switch (type.kind()) {
    case DataType::Kind::Primitive:
        return member_list({{"primitive", Node(primitive_name(type.primitive()))}});
    case DataType::Kind::List:
        return member_list({{"list", to_node(type.inner())}});
    case DataType::Kind::Optional:
        return member_list({{"optional", to_node(type.inner())}});
    case DataType::Kind::Reference:
        // "arguments" is left out, not written as an empty list, when the reference has none.
        if (type.items().empty())
            return member_list({{"reference", Node(type.full_path())}});
        return member_list({{"reference", Node(type.full_path())}, {"arguments", list_of(type.items())}});
    case DataType::Kind::Tuple:
        return member_list({{"tuple", list_of(type.items())}});
    case DataType::Kind::Generic:
        return member_list({{"generic", Node(type.parameter())}});
    }
    // Reached only by a kind outside the cases above, which gives a null node.
    return Node();
}

namespace {

Node to_node(const std::vector<Attribute>& attributes)
{
    Node::Array list;
    for (const Attribute& attribute : attributes) {
        // "value" is present even for an attribute without one, as null, so each entry has the
        // same two keys.
        list.push_back(member_list({
            {"name", Node(attribute_name(attribute.name))},
            {"value", attribute.value ? Node(*attribute.value) : Node()},
        }));
    }
    return Node(std::move(list));
}

Node to_node(const std::vector<Field>& fields)
{
    Node::Array list;
    for (const Field& field : fields) {
        list.push_back(member_list({
            {"name", Node(field.name)},
            {"docs", Node(field.docs)},
            {"type", to_node(field.type)},
            {"attributes", to_node(field.attributes)},
        }));
    }
    return Node(std::move(list));
}

Node to_node(const Shape& shape)
{
    // The "kind" member tells a reader which other members to expect: "fields", "inner",
    // "variants", or none for a builtin.
    if (const auto* record = std::get_if<StructShape>(&shape))
        return member_list({{"kind", Node("struct")}, {"fields", to_node(record->fields)}});
    if (const auto* newtype = std::get_if<NewtypeShape>(&shape))
        return member_list({{"kind", Node("newtype")}, {"inner", to_node(newtype->inner)}});
    if (std::holds_alternative<BuiltinShape>(shape))
        return member_list({{"kind", Node("builtin")}});
    Node::Array variants;
    // The enum comes last because `std::get` throws std::bad_variant_access for any other
    // alternative; a new shape needs its own branch above.
    for (const Variant& variant : std::get<EnumShape>(shape).variants) {
        variants.push_back(member_list({
            {"name", Node(variant.name)},
            {"docs", Node(variant.docs)},
            {"fields", to_node(variant.fields)},
            {"positional", Node(variant.positional)},
            {"attributes", to_node(variant.attributes)},
        }));
    }
    return member_list({{"kind", Node("enum")}, {"variants", Node(std::move(variants))}});
}

} // namespace

Node to_node(const TypeCollection& types)
{
    Node::Array list;
    for (const NamedType* type : types.types()) {
        list.push_back(member_list({
            {"key", Node(type->key())},
            {"path", Node(type->full_path())},
            {"name", Node(type->name)},
            {"modulePath", Node(type->module_path)},
            {"docs", Node(type->docs)},
            {"generics", text_list(type->generics)},
            {"arguments", list_of(type->arguments)},
            {"attributes", to_node(type->attributes)},
            {"shape", to_node(type->shape)},
        }));
    }
    return Node(std::move(list));
}

} // namespace pellix_core::describe
