/*
 * Describes types as values, spells them as text and collects named ones under that text.
 * NamedType::key builds a reference and prints it with type_text, and TypeCollection uses the
 * result as its map key. A key can be reserved first and filled later without losing its place in
 * the order.
 */
#include "pellix_core/describe/type_collection.hpp"

#include <array>

namespace pellix_core::describe {

std::string_view primitive_name(Primitive primitive)
{
    static constexpr std::array<std::string_view, 15> names{"string", "bool", "u8", "u16", "u32", "u64", "i8", "i16",
        "i32", "i64", "f32", "f64", "path", "uuid", "utcTime"};
    // The enum value is the index, so the names must stand in the order of Primitive's
    // enumerators.
    return names[static_cast<std::size_t>(primitive)];
}

std::string_view attribute_name(Attribute::Name name)
{
    static constexpr std::array<std::string_view, 8> names{"renameAllSerialize", "renameAllDeserialize", "tag",
        "transparent", "default", "nullable", "renameSerialize", "renameDeserialize"};
    return names[static_cast<std::size_t>(name)];
}

bool operator==(const DataType& left, const DataType& right)
{
    if (left.m_kind != right.m_kind)
        return false;
    switch (left.m_kind) {
    case DataType::Kind::Primitive:
        return left.m_primitive == right.m_primitive;
    case DataType::Kind::List:
    case DataType::Kind::Optional:
        // Compares the inner types themselves rather than the pointers to them, so separately
        // built descriptions can be equal.
        return *left.m_inner == *right.m_inner;
    case DataType::Kind::Reference:
    case DataType::Kind::Tuple:
    case DataType::Kind::Generic:
        return left.m_path == right.m_path && left.m_items == right.m_items;
    }
    return false;
}

namespace {

std::string joined(const std::vector<DataType>& types)
{
    std::string text;
    for (const DataType& type : types) {
        if (!text.empty())
            text.append(", ");
        text.append(type_text(type));
    }
    return text;
}

} // namespace

// Recurses through nested types, so the place of each mark shows the nesting: an optional list of
// u8 gives "[u8]?", a list of optional u8 gives "[u8?]".
std::string type_text(const DataType& type)
{
    switch (type.kind()) {
    case DataType::Kind::Primitive:
        return std::string(primitive_name(type.primitive()));
    case DataType::Kind::List:
        return "[" + type_text(type.inner()) + "]";
    case DataType::Kind::Optional:
        return type_text(type.inner()) + "?";
    case DataType::Kind::Reference:
        return type.items().empty() ? type.full_path() : type.full_path() + "<" + joined(type.items()) + ">";
    case DataType::Kind::Tuple:
        return "(" + joined(type.items()) + ")";
    case DataType::Kind::Generic:
        return type.parameter();
    }
    return {};
}

std::string NamedType::key() const
{
    return type_text(DataType::reference(full_path(), arguments));
}

bool TypeCollection::contains(std::string_view key) const
{
    return m_types.find(key) != m_types.end();
}

void TypeCollection::reserve(std::string key)
{
    // A repeated key changes neither its slot nor m_order, so a key is listed once, at its first
    // reservation.
    auto [slot, inserted] = m_types.try_emplace(std::move(key));
    if (inserted)
        m_order.push_back(slot->first);
}

void TypeCollection::fill(NamedType type)
{
    // Taken before `type` is moved from, since the lookup below still needs it.
    std::string key = type.key();
    reserve(key);
    m_types.find(key)->second = std::move(type);
}

const NamedType* TypeCollection::find(std::string_view key) const
{
    auto slot = m_types.find(key);
    // A key that is reserved but not yet filled counts as absent here, though contains reports it.
    if (slot == m_types.end() || !slot->second)
        return nullptr;
    return &*slot->second;
}

std::vector<const NamedType*> TypeCollection::types() const
{
    std::vector<const NamedType*> found;
    for (const std::string& path : m_order) {
        if (const NamedType* type = find(path))
            found.push_back(type);
    }
    return found;
}

} // namespace pellix_core::describe
