#include "pellix_core/describe/type_collection.hpp"

#include <array>

namespace pellix_core::describe {

std::string_view primitive_name(Primitive primitive)
{
    static constexpr std::array<std::string_view, 15> names{"string", "bool", "u8", "u16", "u32", "u64", "i8", "i16",
        "i32", "i64", "f32", "f64", "path", "uuid", "utcTime"};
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
        return *left.m_inner == *right.m_inner;
    case DataType::Kind::Reference:
        return left.m_path == right.m_path;
    }
    return false;
}

bool TypeCollection::contains(std::string_view full_path) const
{
    return m_types.find(full_path) != m_types.end();
}

void TypeCollection::reserve(std::string full_path)
{
    auto [slot, inserted] = m_types.try_emplace(std::move(full_path));
    if (inserted)
        m_order.push_back(slot->first);
}

void TypeCollection::fill(NamedType type)
{
    std::string path = type.full_path();
    reserve(path);
    m_types.find(path)->second = std::move(type);
}

const NamedType* TypeCollection::find(std::string_view full_path) const
{
    auto slot = m_types.find(full_path);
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
