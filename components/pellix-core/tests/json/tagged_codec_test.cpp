/*
 * Checks how a variant is read from, written to and described as a JSON object that names its
 * alternative under the key `type`. Four small structs make up the variant, and the schema
 * specialisations after them give the keys, the order of the fields and the names that the
 * expected texts below rely on. The read tests send the same input down two paths, from_text on
 * the document and from_value_text through a parsed value, and expect one result except where a
 * key is repeated. The write tests go from value to text and to tree, and then back again. The
 * last test inspects the type description built from the same schemas.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/json/json.hpp"
#include "read_checks.hpp"

namespace pellix_core::json {
namespace {

using pellix_core::testing::ErrorCase;
using pellix_core::testing::expect_refused_in_both_modes;
using pellix_core::testing::message_before_position;

// No fields: the tag alone.
struct NoTarget {
    // std::variant can be compared only if its alternatives can, so even this empty struct needs
    // an equality operator for EXPECT_EQ on CaptureTarget.
    friend bool operator==(const NoTarget&, const NoTarget&) = default;
};

// One field, under a key of its own choosing.
struct DisplayTarget {
    // Unsigned and 32 bits wide, which is why the refusals below say `expected u32` for both the
    // string "x" and the integer -7.
    std::uint32_t display_id = 0;

    friend bool operator==(const DisplayTarget&, const DisplayTarget&) = default;
};

// A renamed field among fields that keep their declared snake names.
struct AreaTarget {
    std::uint32_t display_id = 0;
    std::uint32_t origin_x = 0;
    std::uint32_t origin_y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const AreaTarget&, const AreaTarget&) = default;
};

// Keys in camel case, an optional field that the array form must still hold.
struct AppWindowTarget {
    std::uint32_t window_id = 0;
    // An object may leave this key out and reads as nullopt, while the array form is refused
    // without it. On writing, nullopt becomes an explicit null.
    std::optional<std::string> owner_name;

    friend bool operator==(const AppWindowTarget&, const AppWindowTarget&) = default;
};

using CaptureTarget = std::variant<NoTarget, DisplayTarget, AreaTarget, AppWindowTarget>;

} // namespace

// The unnamed namespace is closed before this point because a specialisation must be declared in a
// namespace that encloses its primary template. It must also come before the first use that would
// instantiate the template for this type.
template <>
struct Schema<DisplayTarget> {
    // The rename changes the key in JSON only. The description still calls the field `display_id`
    // and carries `displayId` as an attribute. The leading space of the doc text is part of the
    // expected description too.
    static constexpr auto fields = std::tuple{
        required("display_id", &DisplayTarget::display_id, " The display's own number.").renamed("displayId"),
    };
};

template <>
struct Schema<AreaTarget> {
    // The order here has three visible effects: it is the order of the compact text, the order of
    // the values in the array form, and the order in which missing fields are looked for. Moving
    // an entry changes expected results in several tests.
    static constexpr auto fields = std::tuple{
        required("display_id", &AreaTarget::display_id).renamed("displayId"),
        required("origin_x", &AreaTarget::origin_x),
        required("origin_y", &AreaTarget::origin_y),
        required("width", &AreaTarget::width),
        required("height", &AreaTarget::height),
    };
};

template <>
struct Schema<AppWindowTarget> {
    // Turns window_id into `windowId` and owner_name into `ownerName` without a rename on either
    // field. In the description this appears as attributes of the variant, not of its fields.
    static constexpr KeyRule keys = KeyRule::CamelCase;
    static constexpr auto fields = std::tuple{
        required("window_id", &AppWindowTarget::window_id),
        optional("owner_name", &AppWindowTarget::owner_name),
    };
};

// NoTarget is listed here although it has no Schema of its own, since its tag is all there is to
// read or write. The names are given as declared and change in JSON: "AppWindow" is read and
// written as `appWindow`. Their order is also the order in which an unknown tag's error lists the
// accepted names.
template <>
struct TaggedSchema<CaptureTarget> {
    // The module path and the name join into the key of the type collection,
    // `pellix_core::tests::CaptureTarget`, while error messages use the bare name, as in
    // `CaptureTarget::Display`.
    static constexpr TypeInfo info{"CaptureTarget", "pellix_core::tests", " What a recording captures."};
    static constexpr auto variants = std::tuple{
        alternative<NoTarget>("None", " Nothing yet."),
        alternative<DisplayTarget>("Display"),
        alternative<AreaTarget>("Area"),
        alternative<AppWindowTarget>("AppWindow"),
    };
};

namespace {

// Shared by the read, write and array tests. Its array form is ["area",1,0,0,10,10], the values
// following the order of the fields in the schema.
const CaptureTarget area{AreaTarget{.display_id = 1, .origin_x = 0, .origin_y = 0, .width = 10, .height = 10}};

// A failed write comes back as its message in angle brackets, so a comparison with the expected
// JSON fails and shows the reason, where dereferencing the empty result would be undefined.
std::string text_of(const CaptureTarget& value)
{
    auto text = to_text(value);
    return text ? *text : "<" + text.error().message() + ">";
}

struct ReadCase {
    const char* name;
    std::string input;
    // Holds for both paths, so an input whose outcome differs between text and value does not
    // belong in this table.
    CaptureTarget expected;
};

// Must return void because ASSERT_TRUE leaves the function with a plain return. A refused input
// therefore ends this table at that case, but the calling test carries on after the call.
void expect_read_in_both_modes(const std::vector<ReadCase>& cases)
{
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_document = from_text<CaptureTarget>(c.input);
        ASSERT_TRUE(from_document) << from_document.error().message();
        EXPECT_EQ(*from_document, c.expected);
        auto from_value = from_value_text<CaptureTarget>(c.input);
        ASSERT_TRUE(from_value) << from_value.error().message();
        EXPECT_EQ(*from_value, c.expected);
    }
}

// The fields cannot be interpreted until the tag is known, so {"displayId":2,"type":"display"}
// makes the reader pass over displayId first and come back to it. The three tag positions must all
// give the same value.
TEST(TaggedEnum, FindsTheTagAnywhereInTheObject)
{
    expect_read_in_both_modes({
        {"tag first", R"({"type":"display","displayId":2})", DisplayTarget{2}},
        {"tag last", R"({"displayId":2,"type":"display"})", DisplayTarget{2}},
        {"tag between", R"({"displayId":1,"origin_x":0,"type":"area","origin_y":0,"width":10,"height":10})", area},
        {"camel case keys", R"({"ownerName":"Slack","type":"appWindow","windowId":3})", AppWindowTarget{3, "Slack"}},
        {"optional left out", R"({"type":"appWindow","windowId":3})", AppWindowTarget{3, std::nullopt}},
        // unknown keys are skipped as in any record
        {"unknown key", R"({"type":"display","displayId":2,"extra":[1]})", DisplayTarget{2}},
    });
}

// With `none` as the tag there is no field to match, so "displayId":"not a number" is no type
// error here, though the same kind of value is refused under `display`.
TEST(TaggedEnum, AUnitVariantIgnoresEveryOtherKey)
{
    expect_read_in_both_modes({
        {"tag alone", R"({"type":"none"})", NoTarget{}},
        {"other keys", R"({"displayId":"not a number","type":"none","width":[1,{}]})", NoTarget{}},
    });
    // Not even a repeated key is looked at.
    EXPECT_EQ(from_text<CaptureTarget>(R"({"type":"none","a":1,"a":2})"), CaptureTarget{NoTarget{}});
}

// A key that differs in case, such as `Type`, is just an unknown key, so the tag counts as
// missing. The tag's value must be a string that matches a name exactly: neither `Display` nor
// `app_window` is accepted.
TEST(TaggedEnum, RefusesAMissingRepeatedOrUnknownTag)
{
    expect_refused_in_both_modes<CaptureTarget>({
        // missing
        {"empty object", "{}", "missing field `type`"},
        {"fields only", R"({"displayId":1})", "missing field `type`"},
        {"tag in other case", R"({"Type":"display","displayId":1})", "missing field `type`"},
        // not a name
        {"integer tag", R"({"type":1})", "invalid type: integer `1`, expected variant identifier"},
        {"null tag", R"({"type":null})", "invalid type: null, expected variant identifier"},
        {"map tag", R"({"type":{"display":null}})", "invalid type: map, expected variant identifier"},
        // unknown, listing every name in declaration order
        {"declared spelling", R"({"type":"Display","displayId":1})",
            "unknown variant `Display`, expected one of `none`, `display`, `area`, `appWindow`"},
        {"snake spelling", R"({"type":"app_window"})",
            "unknown variant `app_window`, expected one of `none`, `display`, `area`, `appWindow`"},
        // the tag is judged before any field, wherever it stands
        {"bad field before unknown tag", R"({"displayId":"x","type":"nope"})",
            "unknown variant `nope`, expected one of `none`, `display`, `area`, `appWindow`"},
        {"bad field before integer tag", R"({"displayId":"x","type":7})",
            "invalid type: integer `7`, expected variant identifier"},
    });
}

// The two paths part here because the text still holds both keys when it is read, while a parsed
// value has kept just the last. For the tags `area` then `display`, text reports the repeat and
// the value reads as DisplayTarget{4}. In the case with "x" between the tags, the surviving tag is
// `none`, so the bad displayId is not looked at and NoTarget results.
TEST(TaggedEnum, ARepeatedTagIsRefusedInTextAndTheLastWinsInValues)
{
    struct Case {
        const char* name;
        std::string input;
        std::string text_error;
        // What the value path must return for the very input that the text path refuses.
        CaptureTarget value_result;
    };
    const Case cases[] = {
        {"same tag twice", R"({"type":"display","displayId":4,"type":"display"})", "duplicate field `type`",
            DisplayTarget{4}},
        {"two variants", R"({"type":"area","displayId":4,"type":"display"})", "duplicate field `type`",
            DisplayTarget{4}},
        // A repeat is found over the whole object before a bad field in between.
        {"bad field between", R"({"type":"display","displayId":"x","type":"none"})", "duplicate field `type`",
            NoTarget{}},
        {"repeated field", R"({"type":"display","displayId":4,"displayId":5})", "duplicate field `displayId`",
            DisplayTarget{5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_document = from_text<CaptureTarget>(c.input);
        ASSERT_FALSE(from_document);
        // The text path appends a line and column, which this table leaves out, so the position is
        // cut off before comparing.
        EXPECT_EQ(message_before_position(from_document.error().message()), c.text_error);
        auto from_value = from_value_text<CaptureTarget>(c.input);
        ASSERT_TRUE(from_value) << from_value.error().message();
        EXPECT_EQ(*from_value, c.value_result);
    }
}

// Once the tag is known, the fields follow the rules of a plain record, and a key in the wrong
// spelling is skipped as unknown. The error is then about the field that was not found:
// `display_id` under `display` gives "missing field `displayId`". With only height and width
// present in an area, three fields are missing and the first declared one is named.
TEST(TaggedEnum, ReadsTheFieldsOfTheNamedVariantUnderTheirKeys)
{
    expect_refused_in_both_modes<CaptureTarget>({
        // a renamed field answers to its new key only
        {"field missing", R"({"type":"display"})", "missing field `displayId`"},
        {"declared key for a renamed field", R"({"type":"display","display_id":1})", "missing field `displayId`"},
        // declared snake names stay as they are
        {"camel key for a snake field",
            R"({"type":"area","displayId":1,"originX":0,"origin_y":0,"width":1,"height":1})",
            "missing field `origin_x`"},
        {"first missing in declaration order", R"({"type":"area","height":1,"width":1})", "missing field `displayId`"},
        // a camel case variant wants camel case
        {"snake key in a camel variant", R"({"type":"appWindow","window_id":3})", "missing field `windowId`"},
        // the fields of another variant do not count
        {"other variant's field", R"({"type":"appWindow","displayId":3})", "missing field `windowId`"},
        {"bad field", R"({"type":"display","displayId":"x"})", "invalid type: string \"x\", expected u32"},
    });
}

// A value written straight to text keeps the declared order behind the tag, while a tree puts its
// keys in alphabetical order. DisplayTarget{2} thus gives {"type":"display","displayId":2}
// directly and {"displayId":2,"type":"display"} by way of the tree.
TEST(TaggedEnum, WritesTheTagFirstThenTheFieldsInDeclarationOrder)
{
    struct Case {
        const char* name;
        CaptureTarget value;
        const char* compact;
        const char* sorted;
    };
    const Case cases[] = {
        {"unit", NoTarget{}, R"({"type":"none"})", R"({"type":"none"})"},
        {"renamed field", DisplayTarget{2}, R"({"type":"display","displayId":2})",
            R"({"displayId":2,"type":"display"})"},
        {"snake fields", area, R"({"type":"area","displayId":1,"origin_x":0,"origin_y":0,"width":10,"height":10})",
            R"({"displayId":1,"height":10,"origin_x":0,"origin_y":0,"type":"area","width":10})"},
        {"camel fields", AppWindowTarget{3, std::nullopt}, R"({"type":"appWindow","windowId":3,"ownerName":null})",
            R"({"ownerName":null,"type":"appWindow","windowId":3})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(c.value), c.compact);
        auto tree = to_value(c.value);
        ASSERT_TRUE(tree) << tree.error().message();
        EXPECT_EQ(to_text(*tree), c.sorted);
        // What is written reads back as the same value.
        EXPECT_EQ(from_text<CaptureTarget>(c.compact), c.value);
        // In the tree the tag can stand behind the fields, as `displayId` sorts before `type`, so
        // this round trip also depends on the tag being found at any position.
        EXPECT_EQ(read<CaptureTarget>(*tree), c.value);
    }
    // A unit variant read with extra keys is written without them.
    auto read_back = from_text<CaptureTarget>(R"({"displayId":2,"type":"none"})");
    ASSERT_TRUE(read_back);
    EXPECT_EQ(text_of(*read_back), R"({"type":"none"})");

    // The byte 0xFF cannot occur in UTF-8, so the owner name has no JSON form. The write has to
    // return an error, not text holding the raw byte.
    auto not_utf8 = to_text(CaptureTarget{AppWindowTarget{3, "\xff"}});
    ASSERT_FALSE(not_utf8) << *not_utf8;
    EXPECT_EQ(not_utf8.error(), JsonError::write("text is not valid UTF-8"));
}

// The lengths in the messages count the field values without the name: ["area",1] has length 1 of
// 5, and ["area",1,0,0,10,10,7] has length 6. The name is judged before the length, so
// ["window",1] is an unknown variant. An object may omit an optional field, but here position is
// all that identifies a value, so null has to hold its place.
TEST(TaggedEnum, TheArrayFormIsTheNameThenTheFieldValues)
{
    expect_read_in_both_modes({
        {"area", R"(["area",1,0,0,10,10])", area},
        {"display", R"(["display",7])", DisplayTarget{7}},
        {"unit", R"(["none"])", NoTarget{}},
        {"optional given as null", R"(["appWindow",3,null])", AppWindowTarget{3, std::nullopt}},
    });
    expect_refused_in_both_modes<CaptureTarget>({
        // the name
        {"empty", "[]", "missing field `type`"},
        {"integer name", "[1]", "invalid type: integer `1`, expected variant identifier"},
        {"unknown name", R"(["window",1])",
            "unknown variant `window`, expected one of `none`, `display`, `area`, `appWindow`"},
        // too few fields: "element" for one, "elements" otherwise
        {"one field left off", R"(["display"])",
            "invalid length 0, expected struct variant CaptureTarget::Display with 1 element"},
        {"four fields left off", R"(["area",1])",
            "invalid length 1, expected struct variant CaptureTarget::Area with 5 elements"},
        {"optional left off", R"(["appWindow",3])",
            "invalid length 1, expected struct variant CaptureTarget::AppWindow with 2 elements"},
        // too many
        {"one field too many", R"(["area",1,0,0,10,10,7])",
            "invalid length 6, expected struct variant CaptureTarget::Area with 5 elements"},
        {"unit with an element", R"(["none",1])",
            "invalid length 1, expected struct variant CaptureTarget::None with 0 elements"},
        {"bad field value", R"(["display",-7])", "invalid value: integer `-7`, expected u32"},
    });
}

// Neither an object nor an array, so no tag is looked for and the message names the enum itself.
// This holds for the bare string "display" too, although it spells a valid variant name.
TEST(TaggedEnum, AValueOfAnotherKindIsNoTaggedEnum)
{
    expect_refused_in_both_modes<CaptureTarget>({
        {"string", R"("x")", "invalid type: string \"x\", expected internally tagged enum CaptureTarget"},
        {"bare name", R"("display")",
            "invalid type: string \"display\", expected internally tagged enum CaptureTarget"},
        {"integer", "1", "invalid type: integer `1`, expected internally tagged enum CaptureTarget"},
        {"null", "null", "invalid type: null, expected internally tagged enum CaptureTarget"},
    });
}

// The inputs fail at different points: a missing field, a bad value after a good one, an unknown
// tag, a short array, an extra element and an absent tag. In the first two, displayId 1 is
// readable before the failure, so a reader that filled the target as it went would leave a trace.
TEST(TaggedEnum, AFailedReadLeavesTheTargetAsItWas)
{
    for (std::string_view input : {R"({"type":"area","displayId":1})", R"({"type":"area","displayId":1,"origin_x":-1})",
             R"({"type":"nope"})", R"(["area",1,0,0])", R"(["none",1])", R"({})"}) {
        SCOPED_TRACE(input);
        auto tree = parse(input);
        ASSERT_TRUE(tree) << tree.error().message();
        // Set anew for each input, with a display number that none of the inputs holds, so that
        // any partial write shows up.
        CaptureTarget target = DisplayTarget{7};
        // Calls the codec directly because it reads into an existing object, whereas from_text
        // hands back a new value and has no earlier state to preserve.
        EXPECT_FALSE(Codec<CaptureTarget>::read(*tree, target));
        EXPECT_EQ(target, CaptureTarget{DisplayTarget{7}});
    }
}

TEST(TaggedEnum, TheDescriptionListsTheVariantsWithTheirFieldsAndRenames)
{
    using describe::Attribute;
    using describe::DataType;
    using describe::Primitive;
    describe::TypeCollection types;
    // This call both returns the reference and adds the entry, so it has to run before the lookup.
    // The size of one afterwards shows that the variants' structs are described inside the enum
    // and get no entries of their own.
    EXPECT_TRUE(binding_ref<CaptureTarget>(types) == DataType::reference("pellix_core::tests::CaptureTarget"));
    ASSERT_EQ(types.size(), 1u);
    const describe::NamedType* described = types.find("pellix_core::tests::CaptureTarget");
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->name, "CaptureTarget");
    EXPECT_EQ(described->module_path, "pellix_core::tests");
    EXPECT_EQ(described->docs, " What a recording captures.");
    // Vectors compare element by element, so the order of the attributes is checked as well as
    // their content.
    EXPECT_EQ(described->attributes,
        (std::vector<Attribute>{{Attribute::Name::RenameAllSerialize, "camelCase"},
            {Attribute::Name::RenameAllDeserialize, "camelCase"}, {Attribute::Name::Tag, "type"}}));

    const auto* shape = std::get_if<describe::EnumShape>(&described->shape);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->variants.size(), 4u);
    const std::vector<Attribute> renamed{
        {Attribute::Name::RenameSerialize, "displayId"}, {Attribute::Name::RenameDeserialize, "displayId"}};
    const DataType u32 = DataType::primitive(Primitive::U32);

    // Variants keep their declared names; a unit variant has neither fields nor attributes.
    const describe::Variant& none = shape->variants[0];
    EXPECT_EQ(none.name, "None");
    EXPECT_EQ(none.docs, " Nothing yet.");
    EXPECT_TRUE(none.fields.empty());
    EXPECT_TRUE(none.attributes.empty());

    const describe::Variant& display = shape->variants[1];
    EXPECT_EQ(display.name, "Display");
    ASSERT_EQ(display.fields.size(), 1u);
    EXPECT_EQ(display.fields[0].name, "display_id");
    EXPECT_EQ(display.fields[0].docs, " The display's own number.");
    EXPECT_TRUE(display.fields[0].type == u32);
    EXPECT_EQ(display.fields[0].attributes, renamed);
    EXPECT_TRUE(display.attributes.empty());

    const describe::Variant& area_variant = shape->variants[2];
    EXPECT_EQ(area_variant.name, "Area");
    ASSERT_EQ(area_variant.fields.size(), 5u);
    const char* area_fields[] = {"display_id", "origin_x", "origin_y", "width", "height"};
    for (std::size_t at = 0; at < 5; ++at) {
        SCOPED_TRACE(area_fields[at]);
        EXPECT_EQ(area_variant.fields[at].name, area_fields[at]);
        EXPECT_TRUE(area_variant.fields[at].type == u32);
        // Only the first field has a rename, so the other four must have an empty attribute list.
        EXPECT_EQ(area_variant.fields[at].attributes, at == 0 ? renamed : std::vector<Attribute>{});
    }
    EXPECT_TRUE(area_variant.attributes.empty());

    // Only the camel case variant carries the rename rules.
    const describe::Variant& window = shape->variants[3];
    EXPECT_EQ(window.name, "AppWindow");
    ASSERT_EQ(window.fields.size(), 2u);
    EXPECT_EQ(window.fields[0].name, "window_id");
    EXPECT_TRUE(window.fields[0].attributes.empty());
    EXPECT_EQ(window.fields[1].name, "owner_name");
    EXPECT_TRUE(window.fields[1].type == DataType::optional(DataType::primitive(Primitive::String)));
    // An optional field shows twice: its type is wrapped as optional, and it carries a Nullable
    // attribute that has no value.
    EXPECT_EQ(window.fields[1].attributes, (std::vector<Attribute>{{Attribute::Name::Nullable, std::nullopt}}));
    EXPECT_EQ(window.attributes,
        (std::vector<Attribute>{
            {Attribute::Name::RenameAllSerialize, "camelCase"}, {Attribute::Name::RenameAllDeserialize, "camelCase"}}));

    // Describing it again refers to the same entry.
    EXPECT_TRUE(Codec<CaptureTarget>::describe(types) == DataType::reference("pellix_core::tests::CaptureTarget"));
    EXPECT_EQ(types.size(), 1u);
}

} // namespace
} // namespace pellix_core::json
