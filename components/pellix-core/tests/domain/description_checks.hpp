/*
 * Compares entries of a describe::TypeCollection with expectations written out by the calling
 * test. The record and enum checks both go through expect_named, which looks the type up by full
 * path and compares what the two have in common, and then walk the fields or variants by position.
 */
#pragma once

// Checks of registered type descriptions shared by the record tests: a record or an enum is
// compared as a whole (docs, rename rules, every field or variant in order) so that a changed
// doc line, a lost marker or a reordered field shows up in one place.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/describe/type_collection.hpp"

namespace pellix_core::testing {

// A field given as just a name and a type is expected to have no docs and no attributes, because
// the empty defaults are compared too.
struct ExpectedField {
    std::string name;
    describe::DataType type;
    std::string docs = {};
    std::vector<describe::Attribute> attributes = {};
};

struct ExpectedVariant {
    std::string name;
    std::string docs = {};
};

// The order counts, since attribute lists are compared as vectors: the serialize rule comes before
// the deserialize rule.
inline const std::vector<describe::Attribute>& camel_case_rules()
{
    static const std::vector<describe::Attribute> rules{
        {describe::Attribute::Name::RenameAllSerialize, "camelCase"},
        {describe::Attribute::Name::RenameAllDeserialize, "camelCase"},
    };
    return rules;
}

inline std::vector<std::string> registered_paths(const describe::TypeCollection& types)
{
    std::vector<std::string> paths;
    for (const describe::NamedType* type : types.types())
        paths.push_back(type->full_path());
    return paths;
}

// Returns the entry for further checks, or null after reporting an unknown path. It uses EXPECT
// with an early return because ASSERT macros need a void function. The attributes must equal the
// two camel-case rules exactly, so a type with a further marker, as AudioMix has, does not pass
// here.
inline const describe::NamedType* expect_named(
    const describe::TypeCollection& types, std::string_view name, std::string_view module_path, std::string_view docs)
{
    std::string path = std::string(module_path) + "::" + std::string(name);
    const describe::NamedType* type = types.find(path);
    EXPECT_NE(type, nullptr) << path << " is not registered";
    if (!type)
        return nullptr;
    EXPECT_EQ(type->name, name);
    EXPECT_EQ(type->module_path, module_path);
    EXPECT_EQ(type->docs, docs) << path;
    EXPECT_EQ(type->attributes, camel_case_rules()) << path;
    return type;
}

inline void expect_record(const describe::TypeCollection& types, std::string_view name, std::string_view module_path,
    std::string_view docs, const std::vector<ExpectedField>& expected)
{
    SCOPED_TRACE(name);
    const describe::NamedType* type = expect_named(types, name, module_path, docs);
    if (!type)
        return;
    const auto* shape = std::get_if<describe::StructShape>(&type->shape);
    ASSERT_NE(shape, nullptr) << "not a record";
    // This has to be fatal, because the loop indexes both lists up to `expected.size()`.
    ASSERT_EQ(shape->fields.size(), expected.size());
    for (std::size_t at = 0; at < expected.size(); ++at) {
        SCOPED_TRACE(expected[at].name);
        EXPECT_EQ(shape->fields[at].name, expected[at].name);
        EXPECT_EQ(shape->fields[at].type, expected[at].type);
        EXPECT_EQ(shape->fields[at].docs, expected[at].docs);
        EXPECT_EQ(shape->fields[at].attributes, expected[at].attributes);
    }
}

inline void expect_enum(const describe::TypeCollection& types, std::string_view name, std::string_view module_path,
    std::string_view docs, const std::vector<ExpectedVariant>& expected)
{
    SCOPED_TRACE(name);
    const describe::NamedType* type = expect_named(types, name, module_path, docs);
    if (!type)
        return;
    const auto* shape = std::get_if<describe::EnumShape>(&type->shape);
    ASSERT_NE(shape, nullptr) << "not an enum";
    ASSERT_EQ(shape->variants.size(), expected.size());
    for (std::size_t at = 0; at < expected.size(); ++at) {
        SCOPED_TRACE(expected[at].name);
        EXPECT_EQ(shape->variants[at].name, expected[at].name);
        EXPECT_EQ(shape->variants[at].docs, expected[at].docs);
        // Plain variants are required here; one that carries fields, like the point of ZoomFocus,
        // fails this check.
        EXPECT_TRUE(shape->variants[at].fields.empty());
        EXPECT_TRUE(shape->variants[at].attributes.empty());
    }
}

} // namespace pellix_core::testing
