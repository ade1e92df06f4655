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

// The type of a field: a standard value, a list or an optional of a type, a tuple (the empty one
// stands for no value), a generic parameter of the enclosing description, or a described type
// with the types given for its generic parameters.
class DataType {
public:
    enum class Kind { Primitive, List, Optional, Reference, Tuple, Generic };

    static DataType primitive(Primitive primitive) { return DataType(primitive); }
    static DataType list(DataType element) { return DataType(Kind::List, std::move(element)); }
    static DataType optional(DataType inner) { return DataType(Kind::Optional, std::move(inner)); }
    static DataType reference(std::string full_path, std::vector<DataType> arguments = {})
    {
        return DataType(Kind::Reference, std::move(full_path), std::move(arguments));
    }
    static DataType tuple(std::vector<DataType> elements) { return DataType(Kind::Tuple, {}, std::move(elements)); }
    static DataType unit() { return tuple({}); }
    static DataType generic(std::string name) { return DataType(Kind::Generic, std::move(name), {}); }

    Kind kind() const { return m_kind; }
    // Only for Kind::Primitive.
    Primitive primitive() const { return m_primitive; }
    // The element of a list, the inner type of an optional; only for those kinds.
    const DataType& inner() const { return *m_inner; }
    // Only for Kind::Reference.
    const std::string& full_path() const { return m_path; }
    // The generic arguments of a reference, the elements of a tuple; empty for other kinds.
    const std::vector<DataType>& items() const { return m_items; }
    // Only for Kind::Generic.
    const std::string& parameter() const { return m_path; }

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
    DataType(Kind kind, std::string path, std::vector<DataType> items)
        : m_kind(kind)
        , m_path(std::move(path))
        , m_items(std::move(items))
    {
    }

    Kind m_kind;
    Primitive m_primitive = Primitive::String;
    std::shared_ptr<const DataType> m_inner;
    std::string m_path;
    std::vector<DataType> m_items;
};

// The full name of a type, as the registry keys generic instantiations by it:
// "std::result::Result<(), m::CommandError>", "[u32]", "string?", "(u32, u32)".
std::string type_text(const DataType& type);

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
    // Fields without names, written as the bare value (one field) or an array.
    bool positional = false;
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

// A description the bindings know without one of their own: its form is given at every use by
// its generic arguments (the list description).
struct BuiltinShape {
    friend bool operator==(const BuiltinShape&, const BuiltinShape&) = default;
};

using Shape = std::variant<StructShape, NewtypeShape, EnumShape, BuiltinShape>;

struct NamedType {
    std::string name;
    std::string module_path;
    // Doc comment lines joined by a line feed, each with its leading blank.
    std::string docs;
    Shape shape;
    std::vector<Attribute> attributes;
    // Names of the generic parameters the shape refers to (DataType::generic).
    std::vector<std::string> generics = {};
    // The instantiation this entry stands for: one type per generic parameter, else empty.
    std::vector<DataType> arguments = {};

    std::string full_path() const { return module_path + "::" + name; }
    // What the collection keys this entry by: the full path, with the arguments when there are any.
    std::string key() const;
};

// One entry per full path and generic arguments (NamedType::key): asking for a type a second time
// refers to the entry made the first time.
class TypeCollection {
public:
    bool contains(std::string_view key) const;
    // Claims a path before its type is described, so that a type reached again while it is being
    // described (directly or through its fields) is not described a second time.
    void reserve(std::string key);
    void fill(NamedType type);

    // Null when the key is not registered or is still being described.
    const NamedType* find(std::string_view key) const;
    // In the order in which they were first reached.
    std::vector<const NamedType*> types() const;
    std::size_t size() const { return m_order.size(); }

private:
    std::map<std::string, std::optional<NamedType>, std::less<>> m_types;
    std::vector<std::string> m_order;
};

} // namespace pellix_core::describe
