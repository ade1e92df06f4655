/*
 * Checks how records and plain enums are read from JSON, written back and described as types,
 * driven by schema tables that tie field names to struct members. Two sample records, Badge and
 * the Inset nested in it, run through the reader, the writers and the description code, and
 * helpers build matching pairs of JSON text and expected structs. Reading is tried along two
 * routes, straight from text and through a value tree. They differ on repeated keys and on which
 * of several errors is met first, so some tests check the two routes apart.
 */
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pellix_core/json/json.hpp"
#include "read_checks.hpp"

namespace pellix_core::json {
namespace {

using pellix_core::testing::ErrorCase;
using pellix_core::testing::expect_refused_in_both_modes;
using pellix_core::testing::message_before_position;

// The three enums have three, two and one names because the unknown-variant message is worded
// differently for each count: "one of" a list for Corner, "`left` or `right`" for Side, and just
// "`only`" for Lone.
enum class Corner { TopLeft, TopRight, BottomLeft };
enum class Side { Left, Right };
enum class Lone { Only };

// Every member it lacks takes the record's own default.
struct Inset {
    // Tests rely on these exact defaults: reading {"left":1} into an Inset must give top 4, left
    // 1, side Right. The values 4, 8 and Right also differ from those Badge gives its own inset.
    std::uint32_t top = 4;
    std::uint32_t left = 8;
    Side side = Side::Right;

    // Compares member by member, so a test can check a whole record at once and notice a field
    // that changed unexpectedly.
    friend bool operator==(const Inset&, const Inset&) = default;
};

// One field of each presence and of each supported type.
struct Badge {
    // The members follow the order of the schema's field list below. The first three carry no
    // default as far as reading is concerned: their initial values here do not make up for a
    // missing key.
    std::string badge_name;
    std::uint32_t frame_count = 0;
    Corner corner = Corner::TopLeft;
    // Absent by default, and null in JSON means absent too, so a missing key and a null give the
    // same result.
    std::optional<std::string> caption;
    double opacity = 1.0;
    // One half is exact in binary, so the default is written as 0.5. The value 0.07f used
    // elsewhere is not exact and shows that the writer gives the short float form.
    float scale = 0.5f;
    bool visible = true;
    std::string font_name = "Inter";
    std::filesystem::path image_path = "badge.png";
    // An optional with a value as its default, so missing and null differ: a missing key keeps 250
    // while an explicit null clears it to nullopt.
    std::optional<std::uint32_t> fade_ms = 250;
    // Differs from Inset's own defaults, so that the two can be distinguished.
    Inset inset{.top = 1, .left = 2, .side = Side::Left};
    std::vector<std::uint32_t> key_frames;

    // Floating-point members are compared exactly. A Badge holding NaN is therefore not equal to
    // itself, so the non-finite test looks at the written output and not at a record read back.
    friend bool operator==(const Badge&, const Badge&) = default;
};

} // namespace

// The schemas sit between the two unnamed namespaces because an explicit specialization has to be
// declared in a namespace that encloses its primary template, and an unnamed namespace nested
// inside does not qualify.
template <>
struct EnumSchema<Corner> {
    static constexpr TypeInfo info{"Corner", "pellix_core::tests"};
    // Names are given as declared and turned into camel case for JSON, so "TopLeft" is read and
    // written as "topLeft" and the declared spelling is refused. The order here is the order in
    // which error messages list the known names.
    static constexpr std::array variants{
        enum_variant(Corner::TopLeft, "TopLeft"),
        enum_variant(Corner::TopRight, "TopRight"),
        enum_variant(Corner::BottomLeft, "BottomLeft"),
    };
};

template <>
struct EnumSchema<Side> {
    static constexpr TypeInfo info{"Side", "pellix_core::tests"};
    static constexpr std::array variants{enum_variant(Side::Left, "Left"), enum_variant(Side::Right, "Right")};
};

template <>
struct EnumSchema<Lone> {
    static constexpr TypeInfo info{"Lone", "pellix_core::tests"};
    static constexpr std::array variants{enum_variant(Lone::Only, "Only")};
};

// All three fields are marked required, yet container_default lets any of them be missing: the
// gaps are filled from a default Inset. That is why both {} and [] read as Inset{}, while the same
// inputs are refused for Badge.
template <>
struct Schema<Inset> {
    static constexpr TypeInfo info{"Inset", "pellix_core::tests"};
    static constexpr auto fields = std::tuple{
        required("top", &Inset::top),
        required("left", &Inset::left),
        required("side", &Inset::side),
    };
    static constexpr bool container_default = true;
};

// Has no container_default, so a missing required field is an error. The leading space in the
// documentation text is part of the string and must come through unchanged in the description.
template <>
struct Schema<Badge> {
    static constexpr TypeInfo info{"Badge", "pellix_core::tests", " A mark laid over the recording."};
    // The order matters in four places: it sets the order of written keys, the positions in the
    // array form, which missing field is reported first and the order in the type description. The
    // defaulted fields come last, after the four entries that the array form must hold, so moving
    // one changes the shortest accepted array.
    static constexpr auto fields = std::tuple{
        required("badge_name", &Badge::badge_name),
        required("frame_count", &Badge::frame_count),
        required("corner", &Badge::corner),
        optional("caption", &Badge::caption),
        defaulted("opacity", &Badge::opacity),
        defaulted("scale", &Badge::scale),
        defaulted("visible", &Badge::visible),
        defaulted("font_name", &Badge::font_name),
        defaulted("image_path", &Badge::image_path),
        defaulted("fade_ms", &Badge::fade_ms),
        defaulted("inset", &Badge::inset, " Space kept free around the mark."),
        defaulted("key_frames", &Badge::key_frames),
    };
};

namespace {

// The values differ from Badge's initial ones (3 against 0, topRight against TopLeft), so a field
// that was silently skipped shows up in a comparison. Must stay in step with required_only().
constexpr std::string_view required_keys = R"("badgeName":"logo","frameCount":3,"corner":"topRight")";

// A Badge object with the required keys first, then `more`.
std::string badge_with(std::string_view more)
{
    // Doubled braces are literal ones in fmt, and the inner {} is the placeholder. The empty case
    // is split off because a comma after the last member is not valid JSON. With "scale":1 as
    // `more` the result is {"badgeName":"logo","frameCount":3,"corner":"topRight","scale":1}.
    return more.empty() ? fmt::format("{{{}}}", required_keys) : fmt::format("{{{},{}}}", required_keys, more);
}

// The record expected from badge_with(""): the three required fields are set and the others keep
// their member initializers. Many tests copy it and change one field to state their expectation.
Badge required_only()
{
    Badge badge;
    badge.badge_name = "logo";
    badge.frame_count = 3;
    badge.corner = Corner::TopRight;
    return badge;
}

// Sets every field to something other than its default, so a field lost in reading or writing
// cannot pass unnoticed. The null fade_ms matters most: if it were left out of the output, reading
// back would restore 250. The last key frame is the largest 32-bit unsigned value.
Badge fully_set()
{
    Badge badge = required_only();
    badge.caption = "Hello";
    badge.opacity = 0.25;
    badge.scale = 0.07f;
    badge.visible = false;
    badge.font_name = "Mono";
    badge.image_path = "/tmp/a b.png";
    badge.fade_ms = std::nullopt;
    badge.inset = {.top = 0, .left = 16, .side = Side::Right};
    badge.key_frames = {1, 2, 4294967295};
    return badge;
}

// Lets a failed write take part in a string comparison: the error message comes back in angle
// brackets, which is no valid JSON, so it matches no expected text and cannot be read back as a
// record.
std::string text_of(const auto& value, Layout layout = Layout::Compact)
{
    auto text = to_text(value, layout);
    return text ? *text : "<" + text.error().message() + ">";
}

TEST(RecordReading, ReadsEveryFieldFromTheObjectForm)
{
    // The keys stand in declaration order with none left out, so the result must equal fully_set()
    // member for member. The array-form test feeds the same values without keys.
    auto badge = from_text<Badge>(
        R"({"badgeName":"logo","frameCount":3,"corner":"topRight","caption":"Hello","opacity":0.25,"scale":0.07,)"
        R"("visible":false,"fontName":"Mono","imagePath":"/tmp/a b.png","fadeMs":null,)"
        R"("inset":{"top":0,"left":16,"side":"right"},"keyFrames":[1,2,4294967295]})");
    ASSERT_TRUE(badge) << badge.error().message();
    EXPECT_EQ(*badge, fully_set());
}

TEST(RecordReading, LeftOutDefaultedAndOptionalFieldsKeepTheirDefaults)
{
    auto badge = from_text<Badge>(badge_with(""));
    ASSERT_TRUE(badge) << badge.error().message();
    EXPECT_EQ(*badge, required_only());
    EXPECT_EQ(badge->caption, std::nullopt);
    EXPECT_EQ(badge->fade_ms, 250u);
    // The inset here is the owner's default, 1, 2 and Left, because the whole key is missing. The
    // outer parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    EXPECT_EQ(badge->inset, (Inset{.top = 1, .left = 2, .side = Side::Left}));
}

// Unknown keys may hold nested values and may repeat without counting as duplicates. "badge_name"
// and "BadgeName" are unknown too, since the match is on the exact camel-case key, so neither
// replaces "logo".
TEST(RecordReading, SkipsUnknownKeysWhateverTheirValueAndLosesThemOnRewrite)
{
    const std::string input = R"({"extra":1,"badgeName":"logo","extra":{"deep":[1,{"x":null}]},"frameCount":3,)"
                              R"("badge_name":"snake","BadgeName":"upper","corner":"topRight","extra":"again",)"
                              R"("inset":{"bottom":5,"top":7}})";
    Badge expected = required_only();
    // The object gives only top and an unknown "bottom", so left comes from Inset itself as 8, not
    // as the 2 that Badge would give when the whole inset is missing.
    expected.inset = {.top = 7, .left = 8, .side = Side::Right};
    for (bool value_mode : {false, true}) {
        // Names the input route in a failure message. It is needed because the assertions in the
        // loop body are the same for both routes.
        SCOPED_TRACE(value_mode ? "value" : "text");
        auto badge = value_mode ? from_value_text<Badge>(input) : from_text<Badge>(input);
        ASSERT_TRUE(badge) << badge.error().message();
        EXPECT_EQ(*badge, expected);
        // The rewrite holds the twelve known fields and nothing else. Fields missing from the
        // input are now spelled out, such as "caption":null and "fadeMs":250.
        EXPECT_EQ(text_of(*badge),
            R"({"badgeName":"logo","frameCount":3,"corner":"topRight","caption":null,"opacity":1.0,"scale":0.5,)"
            R"("visible":true,"fontName":"Inter","imagePath":"badge.png","fadeMs":250,)"
            R"("inset":{"top":7,"left":8,"side":"right"},"keyFrames":[]})");
    }
}

// Reading from text sees both occurrences of a key and stops at the second. A value tree keeps one
// entry per key, the last, so the same input succeeds there, and each case holds the error for one
// route and the record for the other.
TEST(RecordReading, ARepeatedKnownKeyIsRefusedInTextAndTheLastWinsInValues)
{
    struct Case {
        const char* name;
        std::string input;
        std::string text_error;
        Badge value_result;
    };
    Badge renamed = required_only();
    renamed.badge_name = "second";
    Badge moved = required_only();
    // The nested object repeats top, 5 and then 9, so the value route ends with 9, while left and
    // side come from Inset's own defaults.
    moved.inset = {.top = 9, .left = 8, .side = Side::Right};
    Badge recovered = required_only();
    recovered.frame_count = 2;
    const Case cases[] = {
        {"top level", badge_with(R"("badgeName":"second")"), "duplicate field `badgeName`", renamed},
        {"nested", badge_with(R"("inset":{"top":5,"top":9})"), "duplicate field `top`", moved},
        // In text the bad first value is met before the repeat; in a value only the last one exists.
        {"bad then good", R"({"badgeName":"logo","frameCount":-1,"corner":"topRight","frameCount":2})",
            "invalid value: integer `-1`, expected u32", recovered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_document = from_text<Badge>(c.input);
        ASSERT_FALSE(from_document);
        // The expected strings hold no line and column, so the position is cut off before
        // comparing.
        EXPECT_EQ(message_before_position(from_document.error().message()), c.text_error);
        auto from_value = from_value_text<Badge>(c.input);
        ASSERT_TRUE(from_value) << from_value.error().message();
        EXPECT_EQ(*from_value, c.value_result);
    }
}

// Missing fields are looked for in schema order, whatever order the keys have in the input. With
// corner and badgeName present, frameCount is the first gap and so the one that is named.
TEST(RecordReading, NamesTheFirstMissingFieldInDeclarationOrder)
{
    expect_refused_in_both_modes<Badge>({
        {"nothing", "{}", "missing field `badgeName`"},
        // later keys present do not change which is named
        {"only the last", R"({"corner":"topLeft"})", "missing field `badgeName`"},
        {"last two", R"({"corner":"topLeft","frameCount":1})", "missing field `badgeName`"},
        {"middle one", R"({"corner":"topLeft","badgeName":"x"})", "missing field `frameCount`"},
        {"last one", R"({"frameCount":1,"badgeName":"x","caption":"c"})", "missing field `corner`"},
        // keys are matched in camel case, exactly
        {"snake case keys", R"({"badge_name":"x","frame_count":1,"corner":"topLeft"})", "missing field `badgeName`"},
        {"upper camel key", R"({"BadgeName":"x","frameCount":1,"corner":"topLeft"})", "missing field `badgeName`"},
    });
}

// Missing fields are reported after the keys have been walked, so a bad value met on the way is
// reported instead. {"visible":"no"} lacks all three required fields, yet the error is about the
// boolean. Each input has one bad value, which keeps the outcome the same for both routes.
TEST(RecordReading, AValueErrorMetDuringTheWalkWinsOverAMissingField)
{
    expect_refused_in_both_modes<Badge>({
        {"bad defaulted", R"({"visible":"no"})", "invalid type: string \"no\", expected a boolean"},
        {"bad required", R"({"corner":"topLeft","frameCount":-1})", "invalid value: integer `-1`, expected u32"},
        {"bad nested", R"({"inset":{"side":"up"}})", "unknown variant `up`, expected `left` or `right`"},
    });
}

TEST(RecordReading, TextReportsTheFirstBadKeyInDocumentOrderAndAValueInByteOrder)
{
    // Holds four bad values so that the order of the walk decides which is reported: "visible"
    // comes first in the text, while in the value tree "inset" is the first bad key and "left" the
    // first inside it.
    const std::string input = badge_with(R"("visible":1,"opacity":"x","inset":{"top":"t","left":"l"})");
    auto from_document = from_text<Badge>(input);
    ASSERT_FALSE(from_document);
    // The prefix up to and including the colon after "visible" is 65 characters long, so the bad
    // digit stands at column 66. A change to required_keys moves this number. The error from the
    // value tree below has no position.
    EXPECT_EQ(from_document.error().message(), "invalid type: integer `1`, expected a boolean at line 1 column 66");
    auto from_value = from_value_text<Badge>(input);
    ASSERT_FALSE(from_value);
    // "inset" sorts before "opacity" and "visible", and within it "left" before "top".
    EXPECT_EQ(from_value.error().message(), "invalid type: string \"l\", expected u32");
}

// The form of the number decides, not only its worth: 3.0 and 1e0 are floating point and refused
// as the wrong type, while 4294967296 is an integer that is too large and refused as an invalid
// value. An integer beyond 64 bits is read as floating point and so moves from the second group to
// the first.
TEST(RecordReading, UnsignedFieldsTakeOnlyIntegersInRange)
{
    struct Case {
        const char* name;
        const char* value;
        // Also selects the branch in the loop: with a value the read must succeed, with nullopt it
        // must fail with the given error.
        std::optional<std::uint32_t> expected;
        const char* error;
    };
    const Case cases[] = {
        // in range
        {"zero", "0", 0, ""},
        {"largest", "4294967295", 4294967295u, ""},
        {"negative zero", "-0", 0, ""},
        // integers out of range
        {"one too many", "4294967296", std::nullopt, "invalid value: integer `4294967296`, expected u32"},
        {"largest u64", "18446744073709551615", std::nullopt,
            "invalid value: integer `18446744073709551615`, expected u32"},
        {"minus one", "-1", std::nullopt, "invalid value: integer `-1`, expected u32"},
        // floats, even whole ones
        {"fraction", "1.5", std::nullopt, "invalid type: floating point `1.5`, expected u32"},
        {"exponent", "1e0", std::nullopt, "invalid type: floating point `1.0`, expected u32"},
        {"whole float", "3.0", std::nullopt, "invalid type: floating point `3.0`, expected u32"},
        {"beyond u64", "18446744073709551616", std::nullopt,
            "invalid type: floating point `1.8446744073709552e19`, expected u32"},
        // other kinds
        {"string", R"("5")", std::nullopt, "invalid type: string \"5\", expected u32"},
        {"null", "null", std::nullopt, "invalid type: null, expected u32"},
        {"boolean", "true", std::nullopt, "invalid type: boolean `true`, expected u32"},
        {"array", "[5]", std::nullopt, "invalid type: sequence, expected u32"},
        {"object", "{}", std::nullopt, "invalid type: map, expected u32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto badge =
            from_text<Badge>(fmt::format(R"({{"badgeName":"x","corner":"topLeft","frameCount":{}}})", c.value));
        if (c.expected) {
            ASSERT_TRUE(badge) << badge.error().message();
            EXPECT_EQ(badge->frame_count, *c.expected);
        } else {
            ASSERT_FALSE(badge);
            // The value begins at column 50 and reading stops at its last byte.
            EXPECT_EQ(badge.error().message(),
                fmt::format("{} at line 1 column {}", c.error, 49 + std::string_view(c.value).size()));
        }
    }
}

// Covers both ends of the 64-bit integer range. The lowest signed value is a power of two and
// exact in a double. The largest unsigned one has no exact float and rounds to 2 to the power of
// 64, as the literal it is compared with does.
TEST(RecordReading, FloatFieldsAcceptIntegers)
{
    auto badge = from_text<Badge>(badge_with(R"("opacity":2,"scale":-3)"));
    ASSERT_TRUE(badge) << badge.error().message();
    EXPECT_EQ(badge->opacity, 2.0);
    EXPECT_EQ(badge->scale, -3.0f);
    auto large = from_text<Badge>(badge_with(R"("opacity":-9223372036854775808,"scale":18446744073709551615)"));
    ASSERT_TRUE(large) << large.error().message();
    EXPECT_EQ(large->opacity, -9223372036854775808.0);
    EXPECT_EQ(large->scale, 18446744073709551615.0f);
}

TEST(RecordReading, ThirtyTwoBitFloatsHoldEveryValueAFloatCanAndNoMore)
{
    // The two ends of the finite range, the smallest positive subnormal and a fraction that is
    // inexact in binary. Each goes out as text and must come back as the same float, so the writer
    // has to give enough digits.
    for (float value : {std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
             std::numeric_limits<float>::denorm_min(), 0.07f}) {
        SCOPED_TRACE(value);
        Badge badge = required_only();
        badge.scale = value;
        auto reread = from_text<Badge>(text_of(badge));
        ASSERT_TRUE(reread) << text_of(badge) << ": " << reread.error().message();
        EXPECT_EQ(reread->scale, value);
    }
    // The last double that rounds to the largest float, rather than to infinity.
    auto edge = from_text<Badge>(badge_with(R"("scale":-3.4028235677973362e38)"));
    ASSERT_TRUE(edge) << edge.error().message();
    EXPECT_EQ(edge->scale, std::numeric_limits<float>::lowest());
    // 3.4028235677973366e38 lies halfway between the largest float and the next power of two, and
    // rounding to even takes it to infinity. The edge value above is the neighbouring double on
    // the near side and still fits.
    expect_refused_in_both_modes<Badge>({
        {"rounds to infinity", badge_with(R"("scale":3.4028235677973366e38)"),
            "invalid value: floating point `3.4028235677973366e38`, expected f32"},
        {"beyond the largest", badge_with(R"("scale":1e39)"), "invalid value: floating point `1e39`, expected f32"},
        {"beyond the most negative", badge_with(R"("scale":-3.5e38)"),
            "invalid value: floating point `-3.5e38`, expected f32"},
        {"string", badge_with(R"("scale":"1")"), "invalid type: string \"1\", expected f32"},
    });
}

// A default stands in for a missing key, not for a null: "opacity":null is refused although
// leaving opacity out gives 1.0. Each message also fixes the wording for the type that was
// expected.
TEST(RecordReading, NullIsNoValueForAPlainFieldEvenADefaultedOne)
{
    expect_refused_in_both_modes<Badge>({
        // defaulted
        {"f64", badge_with(R"("opacity":null)"), "invalid type: null, expected f64"},
        {"f32", badge_with(R"("scale":null)"), "invalid type: null, expected f32"},
        {"boolean", badge_with(R"("visible":null)"), "invalid type: null, expected a boolean"},
        {"string", badge_with(R"("fontName":null)"), "invalid type: null, expected a string"},
        {"path", badge_with(R"("imagePath":null)"), "invalid type: null, expected path string"},
        {"record", badge_with(R"("inset":null)"), "invalid type: null, expected struct Inset"},
        {"vector", badge_with(R"("keyFrames":null)"), "invalid type: null, expected a sequence"},
        // required
        {"required string", R"({"badgeName":null,"frameCount":3,"corner":"topRight"})",
            "invalid type: null, expected a string"},
        {"required enum", R"({"badgeName":"x","frameCount":3,"corner":null})",
            "invalid type: null, expected enum Corner"},
    });
}

TEST(RecordReading, OptionalFieldsReadNullAsAbsent)
{
    struct Case {
        const char* name;
        std::string more;
        std::optional<std::string> caption;
        std::optional<std::uint32_t> fade_ms;
    };
    const Case cases[] = {
        // a plain optional: null or missing is absent
        {"caption missing", "", std::nullopt, 250},
        {"caption null", R"("caption":null)", std::nullopt, 250},
        {"caption given", R"("caption":"")", "", 250},
        // a defaulted optional: missing keeps the default, null clears it
        {"fade null", R"("fadeMs":null)", std::nullopt, std::nullopt},
        {"fade given", R"("fadeMs":0)", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto badge = from_text<Badge>(badge_with(c.more));
        ASSERT_TRUE(badge) << badge.error().message();
        EXPECT_EQ(badge->caption, c.caption);
        EXPECT_EQ(badge->fade_ms, c.fade_ms);
    }
    // Being optional admits null and nothing more. Any other value is checked as the inner type,
    // and the error names that type.
    expect_refused_in_both_modes<Badge>({
        {"caption of another kind", badge_with(R"("caption":5)"), "invalid type: integer `5`, expected a string"},
        {"fade out of range", badge_with(R"("fadeMs":-2)"), "invalid value: integer `-2`, expected u32"},
    });
}

// Reads Inset by itself, in both object and array form. In the array the elements fill the fields
// from the front, so [1] sets top and leaves left and side at 8 and Right.
TEST(RecordReading, AContainerDefaultRecordTakesItsOwnDefaultsForWhatIsMissing)
{
    struct Case {
        const char* name;
        std::string input;
        Inset expected;
    };
    const Case cases[] = {
        {"empty object", "{}", Inset{}},
        {"empty array", "[]", Inset{}},
        {"one member", R"({"left":1})", {.top = 4, .left = 1, .side = Side::Right}},
        {"two members", R"({"side":"left","top":0})", {.top = 0, .left = 8, .side = Side::Left}},
        {"one element", "[1]", {.top = 1, .left = 8, .side = Side::Right}},
        {"every element", R"([1,2,"left"])", {.top = 1, .left = 2, .side = Side::Left}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto inset = from_text<Inset>(c.input);
        ASSERT_TRUE(inset) << inset.error().message();
        EXPECT_EQ(*inset, c.expected);
    }
}

TEST(RecordReading, ANestedRecordWithMembersMissingKeepsItsOwnDefaultsNotTheOwners)
{
    // Mixing in the owner's defaults would give side Left in both inputs, and top 1 in the first.
    // The expected record has top 4 and side Right, so a reader that filled the nested record on
    // top of Badge's default would fail here.
    for (std::string_view inset : {R"({"left":9})", "[4,9]"}) {
        SCOPED_TRACE(inset);
        auto badge = from_text<Badge>(badge_with(fmt::format(R"("inset":{})", inset)));
        ASSERT_TRUE(badge) << badge.error().message();
        EXPECT_EQ(badge->inset, (Inset{.top = 4, .left = 9, .side = Side::Right}));
    }
}

TEST(RecordReading, TheArrayFormEqualsTheObjectForm)
{
    // Position alone picks the field: null is the tenth element and so clears fade_ms, and the
    // nested inset uses the array form as well.
    auto full = from_text<Badge>(
        R"(["logo",3,"topRight","Hello",0.25,0.07,false,"Mono","/tmp/a b.png",null,[0,16,"right"],[1,2,4294967295]])");
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(*full, fully_set());

    // Defaulted fields may be left off the end.
    struct Case {
        const char* name;
        std::string input;
        Badge expected;
    };
    // The fifth element is opacity, the first defaulted field. The seven fields after it are left
    // out and keep their defaults.
    Badge with_opacity = required_only();
    with_opacity.opacity = 0.5;
    const Case cases[] = {
        {"up to the optional", R"(["logo",3,"topRight",null])", required_only()},
        {"one default given", R"(["logo",3,"topRight",null,0.5])", with_opacity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto badge = from_text<Badge>(c.input);
        ASSERT_TRUE(badge) << badge.error().message();
        EXPECT_EQ(*badge, c.expected);
    }
}

// A Badge array may have 4 to 12 elements: three required fields and the caption, then up to eight
// defaulted ones. The optional caption has to be written as null, although its key may be left out
// of an object. The message states the full count of 12 even when a shorter array would do.
TEST(RecordReading, TheArrayFormMustHoldEveryFieldUpToTheTrailingDefaults)
{
    expect_refused_in_both_modes<Badge>({
        // too short: required fields, and a plain optional too, must be given
        {"empty", "[]", "invalid length 0, expected struct Badge with 12 elements"},
        {"two", R"(["logo",3])", "invalid length 2, expected struct Badge with 12 elements"},
        {"without the optional", R"(["logo",3,"topRight"])",
            "invalid length 3, expected struct Badge with 12 elements"},
        // too long
        {"one more", R"(["logo",3,"topRight",null,1,1,true,"f","p",null,[],[],0])",
            "invalid length 13, expected struct Badge with 12 elements"},
        {"inset one more", badge_with(R"("inset":[1,2,"left",3])"),
            "invalid length 4, expected struct Inset with 3 elements"},
        // the elements are read as their fields
        {"bad element", R"(["logo",-1,"topRight",null])", "invalid value: integer `-1`, expected u32"},
        {"bad nested element", R"(["logo",1,"topRight",null,1,1,true,"f","p",null,["x"]])",
            "invalid type: string \"x\", expected u32"},
    });
}

// Only an object or an array can stand for a record, and the message names the kind that was
// found. The last cases show the same rule one level down, for the nested record, the vector and
// its elements.
TEST(RecordReading, AValueOfAnotherKindIsNoRecord)
{
    expect_refused_in_both_modes<Badge>({
        {"string", R"("x")", "invalid type: string \"x\", expected struct Badge"},
        {"integer", "5", "invalid type: integer `5`, expected struct Badge"},
        {"float", "0.5", "invalid type: floating point `0.5`, expected struct Badge"},
        {"null", "null", "invalid type: null, expected struct Badge"},
        {"boolean", "false", "invalid type: boolean `false`, expected struct Badge"},
        {"nested", badge_with(R"("inset":true)"), "invalid type: boolean `true`, expected struct Inset"},
        {"vector", badge_with(R"("keyFrames":{})"), "invalid type: map, expected a sequence"},
        {"vector element", badge_with(R"("keyFrames":[1,"2"])"), "invalid type: string \"2\", expected u32"},
        // quotes and backslashes in the found text are escaped in the message
        {"quoted string", R"("say \"hi\" \\")", R"(invalid type: string "say \"hi\" \\", expected struct Badge)"},
    });
}

// Checks the error's category apart from its wording. The duplicate case works because badge_with
// already supplies a corner, so appending another repeats the key.
TEST(RecordReading, ErrorsCarryTheKindOfTheirFamily)
{
    struct Case {
        const char* name;
        std::string input;
        JsonError::Kind expected;
    };
    const Case cases[] = {
        {"syntax", "{", JsonError::Kind::Syntax},
        {"missing", "{}", JsonError::Kind::MissingField},
        {"duplicate", badge_with(R"("corner":"topLeft")"), JsonError::Kind::DuplicateField},
        {"unknown variant", badge_with(R"("inset":{"side":"up"})"), JsonError::Kind::UnknownVariant},
        {"invalid type", badge_with(R"("opacity":"1")"), JsonError::Kind::InvalidType},
        {"invalid value", badge_with(R"("fadeMs":-1)"), JsonError::Kind::InvalidValue},
        {"invalid length", "[]", JsonError::Kind::InvalidLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto badge = from_text<Badge>(c.input);
        ASSERT_FALSE(badge);
        EXPECT_EQ(badge.error().kind(), c.expected) << badge.error().message();
    }
}

// A caller may pass a target that already holds data, so a failing read must not leave it half
// overwritten. The inputs fail at different points, some after several fields have been read well,
// and the target must still equal fully_set().
TEST(RecordReading, AFailedReadLeavesTheTargetAsItWas)
{
    const std::vector<std::string> inputs = {
        // a late error after other fields were read
        R"({"badgeName":"other","frameCount":1,"corner":"topLeft","caption":"c","keyFrames":[1,"x"]})",
        // every value good, one field missing
        R"({"badgeName":"other","frameCount":1,"caption":"c"})",
        // a failure inside a nested record
        R"({"badgeName":"other","frameCount":1,"corner":"topLeft","inset":{"top":1,"side":"up"}})",
        // an array too short, and one whose nested record is too long
        R"(["other",1,"topLeft"])",
        R"(["other",1,"topLeft",null,0.5,0.5,false,"f","p",null,[1,2,"left",7]])",
        R"("other")",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        // Each input has to be valid JSON, so that the failure comes from the codec and not from
        // parsing.
        auto tree = parse(input);
        ASSERT_TRUE(tree) << tree.error().message();
        Badge target = fully_set();
        EXPECT_FALSE(Codec<Badge>::read(*tree, target));
        EXPECT_EQ(target, fully_set());
    }

    // Leaves as well as containers.
    std::uint32_t count = 7;
    EXPECT_FALSE(Codec<std::uint32_t>::read(*parse("4294967296"), count));
    EXPECT_FALSE(Codec<std::uint32_t>::read(*parse("-1"), count));
    EXPECT_EQ(count, 7u);
    float scale = 0.5f;
    EXPECT_FALSE(Codec<float>::read(*parse("1e39"), scale));
    EXPECT_EQ(scale, 0.5f);
    std::vector<std::uint32_t> frames{7, 8};
    EXPECT_FALSE(Codec<std::vector<std::uint32_t>>::read(*parse(R"([1,"x"])"), frames));
    EXPECT_EQ(frames, (std::vector<std::uint32_t>{7, 8}));
    std::optional<std::uint32_t> fade = 7;
    EXPECT_FALSE(Codec<std::optional<std::uint32_t>>::read(*parse("-1"), fade));
    EXPECT_EQ(fade, 7u);
    Corner corner = Corner::BottomLeft;
    // The name is known but its value is 1 and not null, so the read fails after the variant could
    // be recognised, and corner must still be BottomLeft.
    EXPECT_FALSE(Codec<Corner>::read(*parse(R"({"topLeft":1})"), corner));
    EXPECT_EQ(corner, Corner::BottomLeft);
}

// A plain variant has two accepted spellings, the bare string and an object with that one key set
// to null, and both give the same enum value.
TEST(PlainEnum, ReadsItsCamelCaseNameOrAMapOfItToNull)
{
    struct Case {
        const char* name;
        const char* input;
        Corner expected;
    };
    const Case cases[] = {
        {"name", R"("topRight")", Corner::TopRight},
        {"first name", R"("topLeft")", Corner::TopLeft},
        {"map to null", R"({"bottomLeft":null})", Corner::BottomLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto corner = from_text<Corner>(c.input);
        ASSERT_TRUE(corner) << corner.error().message();
        EXPECT_EQ(*corner, c.expected);
    }
}

// Covers an unknown name, a map of the wrong shape and a value of the wrong kind, each with its
// own message. An array is refused even when it holds one known name.
TEST(PlainEnum, RefusesAnythingButOneKnownName)
{
    expect_refused_in_both_modes<Corner>({
        // unknown names list the known ones in declaration order
        {"declared spelling", R"("TopLeft")",
            "unknown variant `TopLeft`, expected one of `topLeft`, `topRight`, `bottomLeft`"},
        {"unknown in a map", R"({"middle":null})",
            "unknown variant `middle`, expected one of `topLeft`, `topRight`, `bottomLeft`"},
        {"empty name", R"("")", "unknown variant ``, expected one of `topLeft`, `topRight`, `bottomLeft`"},
        // the map form holds exactly one key, to null
        {"map to true", R"({"topLeft":true})", "invalid type: boolean `true`, expected unit variant"},
        {"map to a map", R"({"topLeft":{}})", "invalid type: map, expected unit variant"},
        {"empty map", "{}", "invalid value: map, expected map with a single key"},
        {"two keys", R"({"topLeft":null,"topRight":null})", "invalid value: map, expected map with a single key"},
        // other kinds
        {"integer", "5", "invalid type: integer `5`, expected enum Corner"},
        {"null", "null", "invalid type: null, expected enum Corner"},
        {"array", R"(["topLeft"])", "invalid type: sequence, expected enum Corner"},
    });
    expect_refused_in_both_modes<Side>({
        {"two names", R"("up")", "unknown variant `up`, expected `left` or `right`"},
    });
    expect_refused_in_both_modes<Lone>({
        {"one name", R"("Only")", "unknown variant `Only`, expected `only`"},
    });
    // In text the repeated key is still two keys; a value holds it once.
    EXPECT_EQ(from_text<Corner>(R"({"topLeft":null,"topLeft":null})").error().message(),
        "invalid value: map, expected map with a single key at line 1 column 31");
    EXPECT_EQ(from_value_text<Corner>(R"({"topLeft":null,"topLeft":null})"), Corner::TopLeft);
}

// Writing uses the bare string, not the map form that reading also accepts. to_value gives a
// string node with the same name.
TEST(PlainEnum, WritesItsCamelCaseName)
{
    EXPECT_EQ(text_of(Corner::TopLeft), R"("topLeft")");
    EXPECT_EQ(text_of(Corner::BottomLeft), R"("bottomLeft")");
    EXPECT_EQ(text_of(Lone::Only), R"("only")");
    auto tree = to_value(Side::Right);
    ASSERT_TRUE(tree);
    EXPECT_EQ(*tree, Node("right"));
}

TEST(RecordWriting, WritesEveryFieldInDeclarationOrderUnderItsCamelCaseKey)
{
    // Every field is written, including absent optionals as null, defaults and the empty vector.
    // Nothing is dropped for being equal to its default.
    EXPECT_EQ(text_of(required_only()),
        R"({"badgeName":"logo","frameCount":3,"corner":"topRight","caption":null,"opacity":1.0,"scale":0.5,)"
        R"("visible":true,"fontName":"Inter","imagePath":"badge.png","fadeMs":250,)"
        R"("inset":{"top":1,"left":2,"side":"left"},"keyFrames":[]})");
    EXPECT_EQ(text_of(fully_set()),
        R"({"badgeName":"logo","frameCount":3,"corner":"topRight","caption":"Hello","opacity":0.25,"scale":0.07,)"
        R"("visible":false,"fontName":"Mono","imagePath":"/tmp/a b.png","fadeMs":null,)"
        R"("inset":{"top":0,"left":16,"side":"right"},"keyFrames":[1,2,4294967295]})");
    // The pretty layout puts each member on its own line with an indent of two spaces, a space
    // after the colon and no newline at the end.
    EXPECT_EQ(text_of(Inset{}, Layout::Pretty), "{\n  \"top\": 4,\n  \"left\": 8,\n  \"side\": \"right\"\n}");
}

// Text written straight from a record follows the schema, while a tree holds its keys in byte
// order, so the two texts differ for the same record. At the top level "fadeMs" comes before
// "fontName" and "frameCount", and inside inset the order is left, side, top.
TEST(RecordWriting, ToValueSortsTheKeysByByteAtEveryDepth)
{
    auto tree = to_value(fully_set());
    ASSERT_TRUE(tree) << tree.error().message();
    EXPECT_EQ(text_of(*tree),
        R"({"badgeName":"logo","caption":"Hello","corner":"topRight","fadeMs":null,"fontName":"Mono",)"
        R"("frameCount":3,"imagePath":"/tmp/a b.png","inset":{"left":16,"side":"right","top":0},)"
        R"("keyFrames":[1,2,4294967295],"opacity":0.25,"scale":0.07,"visible":false})");
    // The tree is the one its text reads back to, number kinds included.
    EXPECT_EQ(parse_value(text_of(fully_set())), *tree);
}

// Writes both sample records in both layouts and reads them along both routes, then once more
// directly from a tree without any text. Key order and whitespace must have no effect on the
// result.
TEST(RecordWriting, ReadingBackWhatWasWrittenGivesTheSameRecord)
{
    for (const Badge& badge : {required_only(), fully_set()}) {
        SCOPED_TRACE(text_of(badge));
        for (Layout layout : {Layout::Compact, Layout::Pretty}) {
            EXPECT_EQ(from_text<Badge>(text_of(badge, layout)), badge);
            EXPECT_EQ(from_value_text<Badge>(text_of(badge, layout)), badge);
        }
        auto tree = to_value(badge);
        ASSERT_TRUE(tree);
        EXPECT_EQ(read<Badge>(*tree), badge);
    }
}

// JSON has no NaN or infinity, so both writers put null instead of failing. Such output does not
// read back as a Badge, because null is refused for opacity and scale.
TEST(RecordWriting, NonFiniteFloatsAreWrittenAsNullByBothWriters)
{
    Badge badge = required_only();
    badge.opacity = std::numeric_limits<double>::quiet_NaN();
    badge.scale = -std::numeric_limits<float>::infinity();
    std::string text = text_of(badge);
    EXPECT_NE(text.find(R"("opacity":null,"scale":null,)"), std::string::npos) << text;
    auto tree = to_value(badge);
    ASSERT_TRUE(tree) << tree.error().message();
    // Checked before the pointer is used: find returns null for a key that is not there, which is
    // a different thing from a node holding null.
    ASSERT_NE(tree->find("opacity"), nullptr);
    EXPECT_TRUE(tree->find("opacity")->is_null());
    ASSERT_NE(tree->find("scale"), nullptr);
    EXPECT_TRUE(tree->find("scale")->is_null());
}

// The three inputs break UTF-8 in different ways: the byte ff never occurs in it, c0 af is an
// overlong form of a slash, and ed a0 80 encodes a surrogate. They sit in a string, an optional
// string and a path, so each of these kinds of field has to check its text.
TEST(RecordWriting, TextThatIsNotUtf8FailsTheWrite)
{
    const JsonError expected = JsonError::write("text is not valid UTF-8");
    Badge bad_name = required_only();
    bad_name.badge_name = "logo\xff";
    Badge bad_caption = required_only();
    bad_caption.caption = "\xc0\xaf";
    Badge bad_path = required_only();
    bad_path.image_path = "/tmp/\xed\xa0\x80.png";
    for (const Badge& badge : {bad_name, bad_caption, bad_path}) {
        auto text = to_text(badge);
        ASSERT_FALSE(text) << *text;
        EXPECT_EQ(text.error(), expected);
        auto tree = to_value(badge);
        ASSERT_FALSE(tree);
        EXPECT_EQ(tree.error(), expected);
    }
}

TEST(RecordDescription, ListsTheFieldsWithTheirPresence)
{
    using describe::Attribute;
    using describe::DataType;
    using describe::Primitive;
    // Describing a Badge returns a mere reference by qualified name. The definition itself goes
    // into this collection, together with those of the types its fields use, and is looked up
    // there.
    describe::TypeCollection types;
    EXPECT_EQ(Codec<Badge>::describe(types), DataType::reference("pellix_core::tests::Badge"));

    const describe::NamedType* badge = types.find("pellix_core::tests::Badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->docs, " A mark laid over the recording.");
    EXPECT_EQ(badge->attributes, camel_case_rules());
    const auto* shape = std::get_if<describe::StructShape>(&badge->shape);
    ASSERT_NE(shape, nullptr);

    struct Expected {
        const char* name;
        DataType type;
        std::vector<Attribute> attributes;
    };
    const Attribute nullable{Attribute::Name::Nullable, std::nullopt};
    const Attribute by_default{Attribute::Name::Default, std::nullopt};
    // The names are the declared snake-case ones. The change to camel case is recorded once as an
    // attribute of the type and not applied to each field. fade_ms carries both attributes,
    // nullable first, as it is an optional with a default.
    const Expected expected[] = {
        {"badge_name", DataType::primitive(Primitive::String), {}},
        {"frame_count", DataType::primitive(Primitive::U32), {}},
        {"corner", DataType::reference("pellix_core::tests::Corner"), {}},
        {"caption", DataType::optional(DataType::primitive(Primitive::String)), {nullable}},
        {"opacity", DataType::primitive(Primitive::F64), {by_default}},
        {"scale", DataType::primitive(Primitive::F32), {by_default}},
        {"visible", DataType::primitive(Primitive::Bool), {by_default}},
        {"font_name", DataType::primitive(Primitive::String), {by_default}},
        {"image_path", DataType::primitive(Primitive::Path), {by_default}},
        {"fade_ms", DataType::optional(DataType::primitive(Primitive::U32)), {nullable, by_default}},
        {"inset", DataType::reference("pellix_core::tests::Inset"), {by_default}},
        {"key_frames", DataType::list(DataType::primitive(Primitive::U32)), {by_default}},
    };
    // Has to stop the test on a mismatch, because the loop indexes both lists with the same
    // counter.
    ASSERT_EQ(shape->fields.size(), std::size(expected));
    for (std::size_t at = 0; at < shape->fields.size(); ++at) {
        SCOPED_TRACE(expected[at].name);
        EXPECT_EQ(shape->fields[at].name, expected[at].name);
        EXPECT_TRUE(shape->fields[at].type == expected[at].type);
        EXPECT_EQ(shape->fields[at].attributes, expected[at].attributes);
    }
    // Index 10 is inset, the eleventh entry of the schema, so this number has to follow when
    // fields are added or moved before it.
    EXPECT_EQ(shape->fields[10].docs, " Space kept free around the mark.");

    // The types reached through the fields are described once each, the container default marked.
    const describe::NamedType* inset = types.find("pellix_core::tests::Inset");
    ASSERT_NE(inset, nullptr);
    auto inset_attributes = camel_case_rules();
    inset_attributes.push_back(by_default);
    EXPECT_EQ(inset->attributes, inset_attributes);
    ASSERT_NE(types.find("pellix_core::tests::Corner"), nullptr);
    ASSERT_NE(types.find("pellix_core::tests::Side"), nullptr);
    // Badge, Corner, Inset and Side. Side is reached only through Inset, so nested types are
    // followed, and Lone is not among them because no field uses it.
    EXPECT_EQ(types.size(), 4u);
}

} // namespace
} // namespace pellix_core::json
