/*
 * Checks how instantiated standard types are named and registered, and how a pair passes through
 * JSON. The first test sends repeated instantiations into one TypeCollection and compares the keys
 * it ends up with. The others need no collection: they compare rendered type text, and read and
 * write pairs through the JSON codec.
 */
#include <gtest/gtest.h>

#include "pellix_core/describe/describe_json.hpp"
#include "pellix_core/describe/standard_types.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::describe {
namespace {

TEST(StandardTypes, AnInstantiationIsOneEntryKeyedByItsArguments)
{
    TypeCollection types;
    const DataType text = DataType::primitive(Primitive::String);
    const DataType error = DataType::reference("m::Error");
    const DataType first = result_ref(types, DataType::unit(), error);
    EXPECT_EQ(result_ref(types, DataType::unit(), error), first);
    EXPECT_NE(result_ref(types, text, error), first);
    EXPECT_EQ(list_ref(types, text), DataType::reference("std::vec::Vec", {text}));
    // Asking again for a known instantiation must leave the collection unchanged: the key list
    // below still holds a single Vec entry.
    list_ref(types, text);

    std::vector<std::string> keys;
    for (const NamedType* type : types.types())
        keys.push_back(type->key());
    EXPECT_EQ(keys,
        (std::vector<std::string>{"std::result::Result<(), m::Error>", "std::result::Result<string, m::Error>",
            "std::vec::Vec<string>"}));
    // The entry keeps the parameter name T, while the argument `string` appears in its key.
    EXPECT_EQ(types.find("std::vec::Vec<string>")->generics, std::vector<std::string>{"T"});
}

TEST(StandardTypes, TypeTextNamesEveryKind)
{
    const DataType u32 = DataType::primitive(Primitive::U32);
    const std::pair<DataType, const char*> cases[] = {
        {DataType::unit(), "()"},
        {DataType::tuple({u32, u32}), "(u32, u32)"},
        {DataType::list(DataType::optional(u32)), "[u32?]"},
        {DataType::generic("T"), "T"},
        {DataType::reference("a::B", {DataType::reference("c::D"), DataType::tuple({})}), "a::B<c::D, ()>"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(type_text(type), text);
    // A reference's arguments are part of what it designates.
    EXPECT_FALSE(DataType::reference("a::B", {u32}) == DataType::reference("a::B"));
    // A one-element tuple must stay distinct from unit, which is the tuple without elements:
    // `tuple({})` renders as `()` in the table above.
    EXPECT_FALSE(DataType::tuple({u32}) == DataType::unit());
}

TEST(PairCodec, IsAnArrayOfExactlyTwo)
{
    using Span = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(json::from_value_text<Span>("[120,4500]"), Span(120, 4500));
    EXPECT_EQ(json::to_text(std::vector<Span>{{1, 2}, {3, 4}}), "[[1,2],[3,4]]");
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"[1]", "invalid length 1, expected a tuple of size 2"},
        {"[1,2,3]", "invalid length 3, expected a tuple of size 2"},
        {R"({"start":1,"end":2})", "invalid type: map, expected a tuple of size 2"},
        {"[1,-2]", "invalid value: integer `-2`, expected u32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = json::from_value_text<Span>(c.text);
        // ASSERT leaves the test here, so error() is not asked of a read that succeeded.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(), c.error);
    }
}

} // namespace
} // namespace pellix_core::describe
