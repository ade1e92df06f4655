#pragma once

// The three description operations of a named type (a record or an enum with a TypeInfo):
// binding_ref registers it once under its full path and refers to it, binding_type fills in its
// named description, binding_shape gives its shape. A codec of a named type provides
// `shape(TypeCollection&)` and `attributes()`.

#include <string>

#include "pellix_core/describe/type_collection.hpp"
#include "pellix_core/json/schema.hpp"

namespace pellix_core::json {

inline std::string full_path(const TypeInfo& info)
{
    std::string path(info.module_path);
    path.append("::").append(info.name);
    return path;
}

// The rename rules every record and enum of the domain carries.
inline std::vector<describe::Attribute> camel_case_rules()
{
    using describe::Attribute;
    return {{Attribute::Name::RenameAllSerialize, "camelCase"}, {Attribute::Name::RenameAllDeserialize, "camelCase"}};
}

template <class T>
describe::Shape binding_shape(describe::TypeCollection& types)
{
    return Codec<T>::shape(types);
}

template <class T>
describe::NamedType binding_type(describe::TypeCollection& types)
{
    const TypeInfo& info = Codec<T>::info();
    return {std::string(info.name), std::string(info.module_path), std::string(info.docs), binding_shape<T>(types),
        Codec<T>::attributes()};
}

template <class T>
describe::DataType binding_ref(describe::TypeCollection& types)
{
    std::string path = full_path(Codec<T>::info());
    if (!types.contains(path)) {
        types.reserve(path);
        types.fill(binding_type<T>(types));
    }
    return describe::DataType::reference(std::move(path));
}

} // namespace pellix_core::json
