#pragma once

// Run-time descriptions of the shared types, from which the web interface's typed bindings are
// generated. Each type is registered once under its full path ("module::Name"); every other
// description refers to it by that path.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellix_core::describe {

enum class Primitive { String, Bool, U8, U16, U32, U64, I8, I16, I32, I64, F32, F64, Path, Uuid, UtcTime };

std::string_view primitive_name(Primitive primitive);

// The type of a field: a standard value, a list or an optional of a type, or a described type.
class DataType {
public:
    enum class Kind { Primitive, List, Optional, Reference };

    static DataType primitive(Primitive primitive) { return DataType(primitive); }
    static DataType list(DataType element) { return DataType(Kind::List, std::move(element)); }
    static DataType optional(DataType inner) { return DataType(Kind::Optional, std::move(inner)); }
    static DataType reference(std::string full_path) { return DataType(std::move(full_path)); }

    Kind kind() const { return m_kind; }
    // Only for Kind::Primitive.
    Primitive primitive() const { return m_primitive; }
    // The element of a list, the inner type of an optional; only for those kinds.
    const DataType& inner() const { return *m_inner; }
    // Only for Kind::Reference.
    const std::string& full_path() const { return m_path; }

    friend bool operator==(const DataType& left, const DataType& right);

private:
    explicit DataType(Primitive primitive)
        : m_kind(Kind::Primitive)
        , m_primitive(primitive)
    {
    }
    DataType(Kind kind, DataType inner)
        : m_kind(kind)
        , m_inner(std::make_shared<const DataType>(std::move(inner)))
    {
    }
    explicit DataType(std::string path)
        : m_kind(Kind::Reference)
        , m_path(std::move(path))
    {
    }

    Kind m_kind;
    Primitive m_primitive = Primitive::String;
    std::shared_ptr<const DataType> m_inner;
    std::string m_path;
};

// Container, variant and field attributes; some carry a text value.
struct Attribute {
    enum class Name {
        RenameAllSerialize,
        RenameAllDeserialize,
        Tag,
        Transparent,
        Default,
        Nullable,
        RenameSerialize,
        RenameDeserialize,
    };
    Name name;
    std::optional<std::string> value;

    friend bool operator==(const Attribute&, const Attribute&) = default;
};

std::string_view attribute_name(Attribute::Name name);

struct Field {
    std::string name; // as declared, in snake case
    std::string docs;
    DataType type;
    std::vector<Attribute> attributes;
};

struct Variant {
    std::string name; // as declared, in upper camel case
    std::string docs;
    std::vector<Field> fields;
    std::vector<Attribute> attributes;
};

struct StructShape {
    std::vector<Field> fields;
};

struct NewtypeShape {
    DataType inner;
};

struct EnumShape {
    std::vector<Variant> variants;
};

using Shape = std::variant<StructShape, NewtypeShape, EnumShape>;

struct NamedType {
    std::string name;
    std::string module_path;
    // Doc comment lines joined by a line feed, each with its leading blank.
    std::string docs;
    Shape shape;
    std::vector<Attribute> attributes;

    std::string full_path() const { return module_path + "::" + name; }
};

class TypeCollection {
public:
    bool contains(std::string_view full_path) const;
    // Claims a path before its type is described, so that a type reached again while it is being
    // described (directly or through its fields) is not described a second time.
    void reserve(std::string full_path);
    void fill(NamedType type);

    // Null when the path is not registered or is still being described.
    const NamedType* find(std::string_view full_path) const;
    // In the order in which they were first reached.
    std::vector<const NamedType*> types() const;
    std::size_t size() const { return m_order.size(); }

private:
    std::map<std::string, std::optional<NamedType>, std::less<>> m_types;
    std::vector<std::string> m_order;
};

} // namespace pellix_core::describe
