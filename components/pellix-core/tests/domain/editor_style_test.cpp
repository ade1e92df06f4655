/*
 * Pins how the editor's style records are read from JSON, written back, defaulted, clamped and
 * described as types. Fixtures come in pairs: style_with and style_replacing build JSON texts,
 * required_only builds the record those texts should yield, and tables of cases run through a
 * helper that reads each text both as a document and as a parsed value. Expected texts are exact,
 * so key order, number spelling, error wording and some error columns are part of the contract,
 * and reordering fields or resizing a fixture moves them. The last part checks the type
 * descriptions registered by the codec of StylePreset.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pellix_core/domain/editor_style.hpp"
#include "pellix_core/domain/editor_style_json.hpp"
#include "pellix_core/json/json.hpp"
#include "read_checks.hpp"

namespace pellix_core::domain::editor {
namespace {

using pellix_core::testing::ErrorCase;
using pellix_core::testing::expect_refused_in_both_modes;

// The five keys a style must hold, with values unlike every default.
constexpr std::string_view required_keys =
    R"("background":{"type":"solid","color":"#1e1e2e"},"padding":0.1,"cornerRadius":0.02,"shadow":0.5,)"
    R"("cursor":{"visible":true,"size":2,"smoothing":0.4,"hideWhenIdle":false,"clickEffect":true})";

// Appends `more` after the required keys, so it must be bare members without outer braces or a
// leading comma. An empty `more` takes its own branch because a trailing comma would not be valid
// JSON. Naming a required key here repeats it instead of replacing it, which the duplicate-field
// check below relies on. The doubled braces are fmt's escapes for literal ones.
std::string style_with(std::string_view more)
{
    return more.empty() ? fmt::format("{{{}}}", required_keys) : fmt::format("{{{},{}}}", required_keys, more);
}

// The minimal style with one member's value replaced.
std::string style_replacing(std::string_view key, std::string_view value)
{
    // Going through a parsed tree swaps one value without string surgery on required_keys. `value`
    // must be valid JSON by itself, so a string needs its quotes: `"#fff"`, not `#fff`. A key that
    // is not in the minimal style changes nothing, and the caller gets the minimal text back.
    auto tree = json::parse(style_with(""));
    for (auto& [name, member] : *tree->as_object()) {
        if (name == key)
            member = *json::parse(value);
    }
    return *json::to_text(*tree);
}

// The record that style_with("") must read as. It repeats the values of required_keys by hand, so
// the two have to be edited together. Fields not set here keep their member initialisers, which is
// how the tests compare the JSON defaults with the C++ ones.
Style required_only()
{
    Style style;
    style.background = background::Solid{.color = "#1e1e2e"};
    style.padding = 0.1;
    style.corner_radius = 0.02;
    style.shadow = 0.5;
    style.cursor =
        CursorStyle{.visible = true, .size = 2, .smoothing = 0.4, .hide_when_idle = false, .click_effect = true};
    return style;
}

template <class T>
std::string text_of(const T& value, json::Layout layout = json::Layout::Compact)
{
    auto text = json::to_text(value, layout);
    // A failed write becomes its message in angle brackets. No JSON text starts with `<`, so the
    // comparison in the caller fails and shows the reason instead of dereferencing an empty
    // result.
    return text ? *text : "<" + text.error().message() + ">";
}

template <class T>
struct ReadCase {
    const char* name;
    std::string input;
    T expected;
};

// Command arguments and files must accept the same documents and yield the same records.
template <class T>
void expect_read_in_both_modes(const std::vector<ReadCase<T>>& cases)
{
    for (const auto& c : cases) {
        // Adds the case name to the failures below, which would otherwise all point at the same
        // lines.
        SCOPED_TRACE(c.name);
        auto from_document = json::from_text<T>(c.input);
        // ASSERT returns from this helper, so the first text that cannot be read ends the table
        // and skips the cases after it, while the calling test goes on. A wrong value is reported
        // with EXPECT, and the loop continues.
        ASSERT_TRUE(from_document) << from_document.error().message();
        EXPECT_EQ(*from_document, c.expected);
        auto from_value = json::from_value_text<T>(c.input);
        ASSERT_TRUE(from_value) << from_value.error().message();
        EXPECT_EQ(*from_value, c.expected);
    }
}

TEST(Style, MissingDefaultedKeysTakeTheStyleDefaults)
{
    // Pins the C++ defaults first. The read cases below compare against this record, so by
    // themselves they would show that JSON and C++ agree, but not which values they agree on.
    Style minimal = required_only();
    EXPECT_EQ(minimal.aspect, AspectRatio::Auto);
    EXPECT_EQ(minimal.shadow_angle, 90);
    EXPECT_EQ(minimal.shadow_distance, 0.25);
    EXPECT_EQ(minimal.shadow_softness, 0.2);
    EXPECT_EQ(minimal.inset, 0);
    EXPECT_EQ(minimal.inset_color, "#ffffff");
    EXPECT_FALSE(minimal.device_frame);
    EXPECT_EQ(minimal.crop, (Crop{.x = 0, .y = 0, .w = 1, .h = 1}));
    EXPECT_EQ(minimal.camera, CameraStyle{});
    EXPECT_EQ(minimal.keys, KeysStyle{});
    EXPECT_EQ(minimal.captions, CaptionStyle{});

    Style wide = required_only();
    wide.aspect = AspectRatio::Wide;
    Style whole_padding = required_only();
    whole_padding.padding = 1;
    Style no_background = required_only();
    no_background.background = background::None{};
    Style image = required_only();
    // The matching JSON case leaves `blur` out, so the zero here is the default the reader has to
    // fill in.
    image.background = background::Image{.path = "/b/wall.jpg", .blur = 0};
    Style gradient = required_only();
    gradient.background = background::Gradient{.from = "#000000", .to = "#ffffff", .angle = 45};
    Style cropped = required_only();
    cropped.crop = {.x = 0.1, .y = 0.2, .w = 0.5, .h = 0.6};

    // Besides defaults, the table covers the alternative spellings a reader accepts. A variant may
    // be a string or a one-key object holding null, an integer may stand for a float, and the
    // background's tag may follow other keys or lead an array. The array form of the style stops
    // after 13 of 16 elements, leaving camera, keys and captions to their defaults, and its cursor
    // gives 5 of 9.
    expect_read_in_both_modes<Style>({
        {"only the required keys", style_with(""), minimal},
        {"aspect as a one-key object", style_with(R"("aspect":{"wide":null})"), wide},
        {"an integer for a float", style_replacing("padding", "1"), whole_padding},
        {"none ignores a colour", style_replacing("background", R"({"color":"red","type":"none"})"), no_background},
        {"image without blur", style_replacing("background", R"({"path":"/b/wall.jpg","type":"image"})"), image},
        {"gradient as an array", style_replacing("background", R"(["gradient","#000000","#ffffff",45])"), gradient},
        {"a given crop", style_with(R"("crop":{"x":0.1,"y":0.2,"w":0.5,"h":0.6})"), cropped},
        {"unknown keys skipped", style_with(R"("corner_radius":9,"theme":{"dark":[1,2]})"), minimal},
        // the array form: everything after `cursor` may be left off
        {"array up to the cursor",
            R"(["auto",{"type":"solid","color":"#1e1e2e"},0.1,0.02,0.5,90,0.25,0.2,0,"#ffffff",false,)"
            R"({"x":0,"y":0,"w":1,"h":1},[true,2,0.4,false,true]])",
            minimal},
    });
}

TEST(Style, RefusesWhatIsNotAStyle)
{
    // Shortens the background cases; the argument is the complete JSON value, quotes or brackets
    // included.
    auto with_background = [](std::string_view background) { return style_replacing("background", background); };
    // For a tagged array the length in the message leaves out the tag: `["gradient","a"]` is
    // reported as length 1 against 3 elements. For a plain record it is the number of elements
    // given: five elements of a style end at `shadow`, well before the required `cursor` in
    // thirteenth place, and the message says 5. In the snake case row `corner_radius` is skipped
    // as unknown, so `cornerRadius` counts as missing and is named ahead of the absent `cursor`.
    expect_refused_in_both_modes<Style>({
        // the first required key in declaration order is named, whatever else is missing
        {"empty object", "{}", "missing field `background`"},
        {"no cursor", R"({"background":{"type":"none"},"padding":0,"cornerRadius":0,"shadow":0})",
            "missing field `cursor`"},
        {"snake case key is unknown", R"({"background":{"type":"none"},"padding":0,"corner_radius":0,"shadow":0})",
            "missing field `cornerRadius`"},
        // null never stands for a default
        {"null shadow angle", style_with(R"("shadowAngle":null)"), "invalid type: null, expected f64"},
        {"null crop", style_with(R"("crop":null)"), "invalid type: null, expected struct Crop"},
        {"aspect in upper case", style_with(R"("aspect":"Wide")"),
            "unknown variant `Wide`, expected one of `auto`, `wide`, `vertical`, `square`, `classic`"},
        {"crop without h", style_with(R"("crop":{"x":0,"y":0,"w":1})"), "missing field `h`"},
        {"short crop array", style_with(R"("crop":[0,0,1])"), "invalid length 3, expected struct Crop with 4 elements"},
        {"text for a float", style_with(R"("inset":"0")"), "invalid type: string \"0\", expected f64"},
        {"number for a colour", style_with(R"("insetColor":16777215)"),
            "invalid type: integer `16777215`, expected a string"},
        // the background
        {"solid without colour", with_background(R"({"type":"solid"})"), "missing field `color`"},
        {"colour without type", with_background(R"({"color":"red"})"), "missing field `type`"},
        {"gradient without angle", with_background(R"({"type":"gradient","from":"a","to":"b"})"),
            "missing field `angle`"},
        {"image without path", with_background(R"({"type":"image","blur":0.5})"), "missing field `path`"},
        {"unknown background", with_background(R"({"type":"video"})"),
            "unknown variant `video`, expected one of `none`, `solid`, `gradient`, `image`"},
        {"background text", with_background(R"("#fff")"),
            "invalid type: string \"#fff\", expected internally tagged enum Background"},
        {"empty background array", with_background("[]"), "missing field `type`"},
        {"short solid array", with_background(R"(["solid"])"),
            "invalid length 0, expected struct variant Background::Solid with 1 element"},
        {"short gradient array", with_background(R"(["gradient","a"])"),
            "invalid length 1, expected struct variant Background::Gradient with 3 elements"},
        {"short image array", with_background(R"(["image"])"),
            "invalid length 0, expected struct variant Background::Image with 2 elements"},
        // the record's own texts
        {"not an object", "true", "invalid type: boolean `true`, expected struct Style"},
        {"empty array", "[]", "invalid length 0, expected struct Style with 16 elements"},
        {"array without cursor", R"(["auto",{"type":"none"},0,0,0])",
            "invalid length 5, expected struct Style with 16 elements"},
    });
}

TEST(Style, TextReportsRepeatsAndTheFirstBadKeyInDocumentOrderAValueInByteOrder)
{
    // `shadow` comes before `padding` in the text, `padding` before `shadow` in byte order.
    const std::string input = R"({"shadow":"dark","padding":"wide"})";
    // The text reader checks values as it meets them, so it stops at `shadow` before noticing that
    // `background` and other required keys are absent. Column 16 is the closing quote of `"dark"`:
    // the brace is column 1, the key fills 2 to 9, the colon is 10 and the value fills 11 to 16.
    auto from_document = Style::deserialize(input);
    ASSERT_FALSE(from_document);
    EXPECT_EQ(from_document.error().display(), "serialization error: invalid type: string \"dark\", expected f64 at line 1 column 16");
    // The same input as a parsed value is visited in byte order, so `padding` fails first. A value
    // has no place in a text, hence no line and column in the message.
    auto from_value = Style::from_value(*json::parse_value(input));
    ASSERT_FALSE(from_value);
    EXPECT_EQ(from_value.error().display(), "serialization error: invalid type: string \"wide\", expected f64");

    // The second `padding` is refused even though both values are valid numbers. Column 196 is the
    // closing quote of the repeated key, counted across the whole of required_keys, so any change
    // in that constant's length changes this number.
    auto repeated = Style::deserialize(style_with(R"("padding":0.2)"));
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().display(), "serialization error: duplicate field `padding` at line 1 column 196");
    // The repeated tag has to survive the parse and rewrite inside style_replacing for this case
    // to work. Column 50 is the end of the second `"type"`: the background object opens at column
    // 15 and the repeated key fills columns 45 to 50.
    auto repeated_tag =
        Style::deserialize(style_replacing("background", R"({"type":"solid","color":"red","type":"none"})"));
    ASSERT_FALSE(repeated_tag);
    EXPECT_EQ(repeated_tag.error().display(), "serialization error: duplicate field `type` at line 1 column 50");
}

TEST(Style, WritesAllSixteenKeysInDeclarationOrder)
{
    // All but the background and the five required values are defaults here, which shows that
    // defaults are written out and not dropped. Whole floats gain a decimal, so a size set as 2
    // appears as `2.0`.
    Style style = required_only();
    style.background = background::Image{.path = "/b/wall.jpg", .blur = 0.3};
    EXPECT_EQ(style.serialize(),
        R"({"aspect":"auto","background":{"type":"image","path":"/b/wall.jpg","blur":0.3},"padding":0.1,)"
        R"("cornerRadius":0.02,"shadow":0.5,"shadowAngle":90.0,"shadowDistance":0.25,"shadowSoftness":0.2,)"
        R"("inset":0.0,"insetColor":"#ffffff","deviceFrame":false,"crop":{"x":0.0,"y":0.0,"w":1.0,"h":1.0},)"
        R"("cursor":{"visible":true,"size":2.0,"smoothing":0.4,"hideWhenIdle":false,"clickEffect":true,)"
        R"("motionBlur":true,"loopPosition":false,"clickSound":false,"look":"macos"},)"
        R"("camera":{"visible":true,"shape":"circle","size":0.22,"position":"bottomRight","mirror":true,)"
        R"("shrinkOnZoom":true,"avoidCursor":true,"layout":"overlay","hideWhenSilent":false,)"
        R"("removeBackground":false,"followFace":false,"brightness":0.0,"contrast":0.0,"saturation":0.0,)"
        R"("warmth":0.0,"sharpen":0.0},)"
        R"("keys":{"visible":true,"size":1.0,"position":"bottom"},)"
        R"("captions":{"look":"pill","size":1.0,"position":"bottom","highlightWords":false}})");

    // The image form is covered by the full style above; these are the other three. `none` writes
    // its tag and nothing else.
    const std::pair<Background, std::string> backgrounds[] = {
        {background::None{}, R"({"type":"none"})"},
        {background::Solid{.color = "#1e1e2e"}, R"({"type":"solid","color":"#1e1e2e"})"},
        {background::Gradient{.from = "#6366f1", .to = "#ec4899", .angle = 135},
            R"({"type":"gradient","from":"#6366f1","to":"#ec4899","angle":135.0})"},
    };
    for (const auto& [value, expected] : backgrounds)
        EXPECT_EQ(text_of(value), expected);
}

TEST(Style, CompactAndPrettyFormsHoldTheSameKeysAndReadBackToTheSameStyle)
{
    // Starts from the start look and moves one or more fields in each nested record away from
    // their defaults, so a key lost in writing or reading would show up as a difference and not be
    // hidden by its default.
    Style style = start_look();
    style.aspect = AspectRatio::Vertical;
    style.crop = {.x = 0.125, .y = 0.25, .w = 0.5, .h = 0.75};
    style.camera.position = Corner::TopLeft;
    style.camera.layout = CameraLayout::Split;
    style.keys.position = KeysPosition::Top;
    style.captions.look = CaptionLook::Shadow;
    style.cursor.look = CursorLook::Outline;
    // Out of every documented range: stored and written unchanged.
    style.padding = -3;
    style.camera.brightness = 3;
    for (json::Layout layout : {json::Layout::Compact, json::Layout::Pretty}) {
        auto text = style.serialize(layout);
        ASSERT_TRUE(text);
        EXPECT_EQ(Style::deserialize(*text), style);
        auto tree = json::parse(*text);
        ASSERT_TRUE(tree);
        // The tree is written in compact form whichever layout was parsed, so pretty text must
        // reduce to the compact text byte for byte. That covers key order and number spelling as
        // well as values.
        EXPECT_EQ(json::to_text(*tree), style.serialize());
    }
    // The newline on both sides proves that the key has a line to itself, indented by two spaces
    // with one space after the colon. Padding is the field searched for because its value of -3
    // occurs in no other key.
    EXPECT_NE(style.serialize(json::Layout::Pretty)->find("\n  \"padding\": -3.0,\n"), std::string::npos);
}

TEST(Style, TheStartLookIsTheGradientLookWithASmoothCursor)
{
    // Camera, keys and captions are left out on purpose of the expected text: reading fills them
    // with defaults, so the comparison also requires start_look() to leave those three at their
    // defaults.
    auto expected = json::parse(
        R"({"aspect":"auto","background":{"type":"gradient","from":"#6366f1","to":"#ec4899","angle":135},)"
        R"("padding":0.08,"cornerRadius":0.012,"shadow":0.6,"shadowAngle":90,"shadowDistance":0.25,)"
        R"("shadowSoftness":0.2,"inset":0,"insetColor":"#ffffff","deviceFrame":false,"crop":{"x":0,"y":0,"w":1,"h":1},)"
        R"("cursor":{"visible":true,"size":1.5,"smoothing":0.6,"hideWhenIdle":true,"clickEffect":true,)"
        R"("motionBlur":true,"loopPosition":false,"clickSound":false,"look":"macos"}})");
    ASSERT_TRUE(expected);
    EXPECT_EQ(json::read<Style>(*expected), start_look());
}

// The expected values follow from settling the size first, to between 0.1 and 1, and then the
// position, to between 0 and 1 minus that size. For example x 0.95 with width 0.5 moves back to
// 0.5, while x 0.3 with width 1.5 becomes width 1, which leaves 0 as the one possible x.
TEST(Crop, ClampedLiesInsideTheRecordingAndIsAtLeastATenthOfIt)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Crop input;
        Crop expected;
    };
    // Non-finite input is replaced, not clamped to the nearer end. A NaN or infinite size gives
    // the full 1, and a NaN or infinite position gives 0: x of plus infinity with width 0.5 ends
    // at 0, where plain clamping would give 0.5. Each member is handled by itself, so a bad width
    // leaves a good height as it was.
    const Case cases[] = {
        {"inside already", {0.1, 0.2, 0.5, 0.6}, {0.1, 0.2, 0.5, 0.6}},
        {"whole recording", {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"pushed back by its width", {0.95, 0.5, 0.5, 0.2}, {0.5, 0.5, 0.5, 0.2}},
        {"pushed back by its height", {0, 0.95, 0.5, 0.2}, {0, 0.8, 0.5, 0.2}},
        {"zero width", {0, 0, 0, 1}, {0, 0, 0.1, 1}},
        {"negative height", {0, 0, 1, -2}, {0, 0, 1, 0.1}},
        {"too wide, then at the left edge", {0.3, 0, 1.5, 1}, {0, 0, 1, 1}},
        {"width not a number", {0.4, 0, nan, 0.5}, {0, 0, 1, 0.5}},
        {"infinite height", {0, 0.4, 0.5, infinity}, {0, 0, 0.5, 1}},
        {"negative x", {-0.2, 0, 0.5, 0.5}, {0, 0, 0.5, 0.5}},
        {"position not a number", {nan, nan, 0.5, 0.5}, {0, 0, 0.5, 0.5}},
        {"infinite position", {infinity, -infinity, 0.5, 0.5}, {0, 0, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Crop clamped = c.input.clamped();
        EXPECT_EQ(clamped, c.expected);
        // Lets callers clamp a crop again without knowing whether it has been done already. It
        // would break if settling the position could change the size, or the reverse.
        EXPECT_EQ(clamped.clamped(), clamped) << "clamping twice changes nothing";
    }
}

TEST(CursorStyle, FiveKeysAreRequiredAndTheOthersDefault)
{
    // Sets just the five required fields; the other four keep their member initialisers and must
    // match what the reader fills in.
    CursorStyle given{.visible = false, .size = 1.5, .smoothing = 0.6, .hide_when_idle = true, .click_effect = false};
    CursorStyle dot = given;
    dot.look = CursorLook::Dot;
    expect_read_in_both_modes<CursorStyle>({
        {"the five required keys",
            R"({"visible":false,"size":1.5,"smoothing":0.6,"hideWhenIdle":true,"clickEffect":false})", given},
        {"five elements", "[false,1.5,0.6,true,false]", given},
        {"look as a one-key object",
            R"({"visible":false,"size":1.5,"smoothing":0.6,"hideWhenIdle":true,"clickEffect":false,)"
            R"("look":{"dot":null}})",
            dot},
    });
    // A wrong type is reported ahead of missing keys: `{"size":"big"}` lacks `visible` too, yet
    // the message is about the string. The one-key object form of `look` must hold null and
    // exactly one name; with two names the shape is refused and the unknown `ring` is not
    // mentioned.
    expect_refused_in_both_modes<CursorStyle>({
        {"empty object", "{}", "missing field `visible`"},
        {"no click effect", R"({"visible":true,"size":1,"smoothing":0,"hideWhenIdle":true})",
            "missing field `clickEffect`"},
        {"four elements", "[true,1,0,true]", "invalid length 4, expected struct CursorStyle with 9 elements"},
        {"size as text", R"({"size":"big"})", "invalid type: string \"big\", expected f64"},
        {"look object with a value", R"({"look":{"dot":true}})", "invalid type: boolean `true`, expected unit variant"},
        {"look object with two keys", R"({"look":{"dot":null,"ring":null}})",
            "invalid value: map, expected map with a single key"},
        {"unknown look", R"({"look":"arrow"})", "unknown variant `arrow`, expected one of `macos`, `dot`, `outline`"},
        {"not an object", "1", "invalid type: integer `1`, expected struct CursorStyle"},
    });
}

TEST(OverlayStyles, AnEmptyObjectOrArrayOrAnyPrefixIsTheWholeDefault)
{
    // Unlike Style and CursorStyle, the camera, keys and captions records have no required keys,
    // so an empty object or array is complete input. The defaults are spelled out here because the
    // read cases compare against a default-built record and would follow any change to it.
    CameraStyle camera_default;
    EXPECT_TRUE(camera_default.visible);
    EXPECT_EQ(camera_default.shape, CameraShape::Circle);
    EXPECT_EQ(camera_default.size, 0.22);
    EXPECT_EQ(camera_default.position, Corner::BottomRight);
    EXPECT_TRUE(camera_default.mirror && camera_default.shrink_on_zoom && camera_default.avoid_cursor);
    EXPECT_EQ(camera_default.layout, CameraLayout::Overlay);
    EXPECT_FALSE(camera_default.hide_when_silent || camera_default.remove_background || camera_default.follow_face);
    EXPECT_EQ(camera_default.brightness + camera_default.contrast + camera_default.saturation + camera_default.warmth +
            camera_default.sharpen,
        0);

    // Matches the two-element array below: elements fill fields in declaration order, visible and
    // then shape, and the rest stay at their defaults.
    CameraStyle square = camera_default;
    square.visible = false;
    square.shape = CameraShape::Square;
    CameraStyle whole_size = camera_default;
    whole_size.size = 1;
    expect_read_in_both_modes<CameraStyle>({
        {"empty object", "{}", camera_default},
        {"empty array", "[]", camera_default},
        {"prefix", R"([false,"square"])", square},
        {"integer size", R"({"size":1})", whole_size},
        {"unknown key", R"({"glow":true})", camera_default},
    });
    expect_read_in_both_modes<KeysStyle>({
        {"empty object", "{}", KeysStyle{}},
        {"top", R"({"position":"top"})", KeysStyle{.visible = true, .size = 1, .position = KeysPosition::Top}},
    });
    expect_read_in_both_modes<CaptionStyle>({
        {"empty array", "[]", CaptionStyle{}},
        {"top captions", R"({"position":"top","highlightWords":true})",
            CaptionStyle{.look = CaptionLook::Pill, .size = 1, .position = KeysPosition::Top, .highlight_words = true}},
    });
    EXPECT_EQ(text_of(KeysStyle{}), R"({"visible":true,"size":1.0,"position":"bottom"})");
    EXPECT_EQ(text_of(CaptionStyle{}), R"({"look":"pill","size":1.0,"position":"bottom","highlightWords":false})");
}

TEST(OverlayStyles, RefuseWrongTypesAndNamesWithTheirOwnLists)
{
    // Having a default makes a key optional but does not make null acceptable, as the null size
    // shows. Arrays may be shorter than the record but not longer: 17 elements against 16 fields
    // is refused, whereas unknown keys in an object are skipped.
    expect_refused_in_both_modes<CameraStyle>({
        {"position in upper camel case", R"({"position":"BottomRight"})",
            "unknown variant `BottomRight`, expected one of `topLeft`, `topRight`, `bottomLeft`, `bottomRight`"},
        {"unknown shape", R"({"shape":"hexagon"})",
            "unknown variant `hexagon`, expected one of `circle`, `rounded`, `square`"},
        {"unknown layout", R"({"layout":"pip"})",
            "unknown variant `pip`, expected one of `overlay`, `split`, `camera`, `screen`"},
        {"null size", R"({"size":null})", "invalid type: null, expected f64"},
        {"too long", "[true,\"circle\",0.22,\"bottomRight\",true,true,true,\"overlay\",false,false,false,0,0,0,0,0,1]",
            "invalid length 17, expected struct CameraStyle with 16 elements"},
        {"not an object", R"("camera")", "invalid type: string \"camera\", expected struct CameraStyle"},
    });
    // With two names the message reads "expected `a` or `b`"; with three or more it becomes
    // "expected one of" and a list. Both wordings are matched exactly, so adding a variant to a
    // two-name enum changes the form of its message.
    expect_refused_in_both_modes<KeysStyle>({
        {"unknown position", R"({"position":"left"})", "unknown variant `left`, expected `top` or `bottom`"},
        {"not an object", "null", "invalid type: null, expected struct KeysStyle"},
    });
    expect_refused_in_both_modes<CaptionStyle>({
        {"unknown look", R"({"look":"box"})", "unknown variant `box`, expected `pill` or `shadow`"},
        {"not an object", "2", "invalid type: integer `2`, expected struct CaptionStyle"},
    });
}

// JSON has no spelling for NaN, so the writer succeeds with null in its place and the loss shows
// up when the text is read again. Anything that stores these records has to keep its numbers
// finite if it wants them back. Column 44 is the last letter of that null, after the `visible` and
// `shape` keys.
TEST(OverlayStyles, ANonFiniteNumberIsWrittenAsNullAndDoesNotReadBack)
{
    CameraStyle camera;
    camera.size = std::numeric_limits<double>::quiet_NaN();
    std::string text = text_of(camera);
    EXPECT_NE(text.find(R"("size":null)"), std::string::npos) << text;
    auto read = json::from_text<CameraStyle>(text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), "invalid type: null, expected f64 at line 1 column 44");
}

TEST(StylePreset, NeedsANameAndAStyle)
{
    StylePreset preset{.name = "Talk", .style = required_only()};
    expect_read_in_both_modes<StylePreset>({
        {"object", fmt::format(R"({{"name":"Talk","style":{}}})", style_with("")), preset},
        {"array", fmt::format(R"(["Talk",{}])", style_with("")), preset},
    });
    // An error inside the nested style comes through with its own wording and no path in front of
    // it: a missing `cursor` reads the same here as for a bare style.
    expect_refused_in_both_modes<StylePreset>({
        {"no style", R"({"name":"Talk"})", "missing field `style`"},
        {"no name", fmt::format(R"({{"style":{}}})", style_with("")), "missing field `name`"},
        {"style without cursor",
            R"({"name":"Talk","style":{"background":{"type":"none"},"padding":0,)"
            R"("cornerRadius":0,"shadow":0}})",
            "missing field `cursor`"},
        {"one element", R"(["Talk"])", "invalid length 1, expected struct StylePreset with 2 elements"},
        {"not an object", R"("Talk")", "invalid type: string \"Talk\", expected struct StylePreset"},
    });
    // The first 25 characters reach the opening quote of the style's first key, enough to show
    // that the name comes first and the style is nested as an object. The style's own text is
    // pinned by the sixteen-key test.
    EXPECT_EQ(text_of(preset).substr(0, 25), R"({"name":"Talk","style":{")");
}

// Finds a registered type by its short name, adding the namespace under which it is registered. A
// missing type is recorded as a failure, and a static empty one is returned because the function
// has to return a reference and so cannot leave through ASSERT. The result refers into `types`,
// which must outlive it.
const describe::NamedType& described(const describe::TypeCollection& types, std::string_view name)
{
    const describe::NamedType* type = types.find(fmt::format("pellix_core::domain::editor::{}", name));
    EXPECT_NE(type, nullptr) << name;
    static const describe::NamedType missing{};
    return type ? *type : missing;
}

// Looks up by the C++ member name, such as `shadow_angle`, not by the JSON key `shadowAngle`; the
// renaming is held in the type's attributes. The type must be a struct, since std::get throws for
// another shape. The static fallback outlives the call, so the returned reference stays valid.
const describe::Field& field_of(const describe::NamedType& type, std::string_view name)
{
    for (const describe::Field& field : std::get<describe::StructShape>(type.shape).fields) {
        if (field.name == name)
            return field;
    }
    ADD_FAILURE() << "no field " << name << " in " << type.name;
    static const describe::Field missing{{}, {}, describe::DataType::primitive(describe::Primitive::Bool), {}};
    return missing;
}

bool marked_default(const std::vector<describe::Attribute>& attributes)
{
    // Demands exactly one marker, so a field marked twice counts as not marked and drops out of
    // the lists compared below.
    return std::ranges::count(attributes, describe::Attribute{describe::Attribute::Name::Default, std::nullopt}) == 1;
}

TEST(StyleDescriptions, RegisterEveryStyleTypeOnceWithItsDocsAndMarkers)
{
    describe::TypeCollection types;
    // Describing the outermost type is enough: types reached through its fields are registered
    // with it, in the order they are first met. KeysPosition therefore stands after KeysStyle and
    // is not repeated when CaptionStyle uses it again, which leaves CaptionLook as the last name.
    json::Codec<StylePreset>::describe(types);
    std::vector<std::string> names;
    for (const describe::NamedType* type : types.types()) {
        EXPECT_EQ(type->module_path, "pellix_core::domain::editor");
        names.push_back(type->name);
    }
    EXPECT_EQ(names,
        (std::vector<std::string>{"StylePreset", "Style", "AspectRatio", "Background", "Crop", "CursorStyle",
            "CursorLook", "CameraStyle", "CameraShape", "Corner", "CameraLayout", "KeysStyle", "KeysPosition",
            "CaptionStyle", "CaptionLook"}));

    const auto& style = described(types, "Style");
    std::vector<std::string> defaulted;
    for (const describe::Field& field : std::get<describe::StructShape>(style.shape).fields) {
        if (marked_default(field.attributes))
            defaulted.push_back(field.name);
        // No field may be marked nullable, in line with the readers refusing null even for keys
        // that have a default.
        EXPECT_EQ(std::ranges::count(
                      field.attributes, describe::Attribute{describe::Attribute::Name::Nullable, std::nullopt}),
            0)
            << field.name;
    }
    // These eleven and the five keys in required_keys make up the sixteen fields. A field that
    // gains or loses its default has to change here, in the fixtures and in the missing-field
    // cases together.
    EXPECT_EQ(defaulted,
        (std::vector<std::string>{"aspect", "shadow_angle", "shadow_distance", "shadow_softness", "inset",
            "inset_color", "device_frame", "crop", "camera", "keys", "captions"}));
    // Docs are kept verbatim, with the leading space of each comment line and the newline between
    // lines, so rewording or rewrapping a doc comment breaks these comparisons.
    EXPECT_EQ(field_of(style, "inset").docs,
        " Margin between the recording and its rounded frame, as a fraction of\n"
        " the frame (0 = none); the margin is filled with `inset_color`.");
    EXPECT_EQ(field_of(style, "crop").type, describe::DataType::reference("pellix_core::domain::editor::Crop"));
    EXPECT_EQ(field_of(style, "padding").type, describe::DataType::primitive(describe::Primitive::F64));

    // Attributes are compared as ordered lists: renaming for writing, then for reading, then the
    // default or tag marker if there is one.
    const std::vector<describe::Attribute> renamed{{describe::Attribute::Name::RenameAllSerialize, "camelCase"},
        {describe::Attribute::Name::RenameAllDeserialize, "camelCase"}};
    std::vector<describe::Attribute> renamed_with_default = renamed;
    renamed_with_default.push_back({describe::Attribute::Name::Default, std::nullopt});
    std::vector<describe::Attribute> tagged = renamed;
    tagged.push_back({describe::Attribute::Name::Tag, "type"});
    EXPECT_EQ(style.attributes, renamed);
    EXPECT_EQ(described(types, "CursorStyle").attributes, renamed);
    // The three overlay records carry the default marker on the type itself, which agrees with an
    // empty object being accepted for them. CursorStyle and Style mark single fields instead,
    // because some of their keys are required.
    EXPECT_EQ(described(types, "CameraStyle").attributes, renamed_with_default);
    EXPECT_EQ(described(types, "KeysStyle").attributes, renamed_with_default);
    EXPECT_EQ(described(types, "CaptionStyle").attributes, renamed_with_default);
    EXPECT_EQ(described(types, "Background").attributes, tagged);

    std::vector<std::string> cursor_defaults;
    for (const describe::Field& field : std::get<describe::StructShape>(described(types, "CursorStyle").shape).fields) {
        if (marked_default(field.attributes))
            cursor_defaults.push_back(field.name);
    }
    EXPECT_EQ(cursor_defaults, (std::vector<std::string>{"motion_blur", "loop_position", "click_sound", "look"}));
    EXPECT_EQ(field_of(described(types, "CameraStyle"), "position").type,
        describe::DataType::reference("pellix_core::domain::editor::Corner"));
    EXPECT_EQ(field_of(described(types, "CaptionStyle"), "position").type,
        describe::DataType::reference("pellix_core::domain::editor::KeysPosition"));

    const auto& background = std::get<describe::EnumShape>(described(types, "Background").shape);
    // Has to be an ASSERT, since the lines below index up to variant 3 and would read past the end
    // of a shorter list.
    ASSERT_EQ(background.variants.size(), 4u);
    EXPECT_EQ(background.variants[3].name, "Image");
    EXPECT_EQ(background.variants[3].docs,
        " A picture filling the frame (a system wallpaper or your own), prepared\n"
        " as a JPEG in Pellix's backgrounds folder. `blur` is 0–1.");
    ASSERT_EQ(background.variants[3].fields.size(), 2u);
    // The second field of the image variant is `blur`, the one that may be left out when reading.
    EXPECT_TRUE(marked_default(background.variants[3].fields[1].attributes));
    EXPECT_TRUE(background.variants[0].fields.empty());

    EXPECT_EQ(described(types, "AspectRatio").docs, " Output shape. `Auto` follows the recording plus padding.");
    EXPECT_EQ(described(types, "CameraLayout").docs, " How the camera and the screen share the frame.");
    EXPECT_EQ(
        described(types, "Crop").docs, " A rectangle of the recording, in fractions of its size (top-left origin).");
    EXPECT_EQ(described(types, "StylePreset").docs, " A saved look the user can apply to any recording.");
    EXPECT_EQ(described(types, "CameraStyle").docs, " Webcam bubble over the recording.");
    EXPECT_EQ(described(types, "CursorStyle").docs, "");
}

} // namespace
} // namespace pellix_core::domain::editor
