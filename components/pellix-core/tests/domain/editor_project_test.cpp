/*
 * Checks how an editor project is read from JSON, written back, started from the settings and
 * described as a type. Small builders produce project texts around one minimal project, and
 * required_only and fully_set give the matching C++ values. Inputs go through two readers, one
 * taking the text itself and one taking an already parsed value; they agree on the accepted and
 * refused rows but differ on repeated keys. The last tests cover the lists written on their own
 * and the type descriptions with their default and nullable markers.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pellix_core/config.hpp"
#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_project_json.hpp"
#include "pellix_core/json/json.hpp"
#include "read_checks.hpp"

namespace pellix_core::domain::editor {
namespace {

using pellix_core::testing::ErrorCase;
using pellix_core::testing::expect_refused_in_both_modes;

// Leaves out keys that have defaults, such as `aspect`, which the pretty form further down shows
// being written as `auto`. The length of this text is part of the column number expected in the
// repeated-music test, so an edit here moves that number.
constexpr std::string_view style_text =
    R"({"background":{"type":"none"},"padding":0.08,"cornerRadius":0.012,"shadow":0.6,)"
    R"("cursor":{"visible":true,"size":1.5,"smoothing":0.6,"hideWhenIdle":true,"clickEffect":true}})";

// A project with the four required keys, then `more`.
std::string project_with(std::string_view more)
{
    // Doubled braces are fmt's escape for a literal brace, and the single `{}` takes the style.
    // The object is left open so that members can follow: with `"audio":[]` the text ends in
    // `],"audio":[]}`.
    std::string text = fmt::format(R"({{"version":1,"style":{},"zoom":{{"auto":false,"defaultScale":2,"regions":[]}},)"
                                   R"("segments":[{{"startMs":0,"endMs":1500,"speed":1}}])",
        style_text);
    // The comma is added here, so `more` is passed without one, and an empty `more` leaves no
    // trailing comma, which JSON forbids.
    if (!more.empty())
        text.append(",").append(more);
    return text.append("}");
}

// The minimal project with one top-level member's value replaced.
std::string project_replacing(std::string_view key, std::string_view value)
{
    // Both parse results are dereferenced unchecked, so `value` must be valid JSON. A key that is
    // not in the minimal project changes nothing and raises no failure, so a misspelt key would
    // leave a row testing the plain project.
    auto tree = json::parse(project_with(""));
    for (auto& [name, member] : *tree->as_object()) {
        if (name == key)
            member = *json::parse(value);
    }
    return *json::to_text(*tree);
}

std::string project_without(std::string_view key)
{
    // Removes top-level members alone; a key of the same name inside the style or zoom stays.
    auto tree = json::parse(project_with(""));
    std::erase_if(*tree->as_object(), [&](const auto& member) { return member.first == key; });
    return *json::to_text(*tree);
}

// The value project_with("") has to read as. Audio and masks are not assigned, so they hold what a
// new EditorProject starts with, and that is how the defaults enter the comparisons.
EditorProject required_only()
{
    EditorProject project;
    project.version = 1;
    project.style = *Style::deserialize(style_text);
    project.zoom = {.automatic = false, .default_scale = 2, .regions = {}};
    project.segments = {{.start_ms = 0, .end_ms = 1500, .speed = 1}};
    return project;
}

// The audio values all differ from their defaults, both kinds of focus appear, and `loupe` is
// false once and true once. A member lost in writing or reading would therefore come back changed
// and break the round trip. The segments leave a gap from 700 to 900 ms, which must be kept as it
// is.
EditorProject fully_set()
{
    EditorProject project = required_only();
    project.zoom = {.automatic = true,
        .default_scale = 2.5,
        .regions = {
            {.start_ms = 100, .end_ms = 900, .scale = 2, .focus = zoom_focus::Cursor{}, .loupe = false},
            {.start_ms = 1000,
                .end_ms = 1400,
                .scale = 3,
                .focus = zoom_focus::Point{.x = 0.25, .y = 0.75},
                .loupe = true},
        }};
    project.segments = {{.start_ms = 0, .end_ms = 700, .speed = 1}, {.start_ms = 900, .end_ms = 1500, .speed = 2}};
    project.audio = {.system_volume = 0.5,
        .mic_volume = 1.5,
        .normalize = false,
        .reduce_noise = true,
        .echo_cancellation = true,
        .music = Music{.path = "/r/x.pellix/music.m4a", .name = "Theme", .volume = 0.5, .duck = true},
        .voice_mode = true};
    project.masks = {{.start_ms = 200,
        .end_ms = 800,
        .kind = MaskKind::Highlight,
        .rect = {.x = 0.1, .y = 0.2, .w = 0.3, .h = 0.4}}};
    return project;
}

template <class T>
std::string text_of(const T& value, json::Layout layout = json::Layout::Compact)
{
    auto text = json::to_text(value, layout);
    return text ? *text : "<" + text.error().message() + ">";
}

TEST(EditorProject, MissingAudioAndMasksTakeTheRecordDefaults)
{
    struct Case {
        const char* name;
        std::string input;
        EditorProject expected;
    };
    EditorProject stored_version = required_only();
    stored_version.version = 7;
    EditorProject with_music = required_only();
    with_music.audio.music = Music{.path = "/m.mp3", .name = "M", .volume = 1, .duck = false};
    EditorProject faster = required_only();
    faster.segments[0].speed = 2;
    // Audio may be absent, an empty object or an empty array, with the same result. The array form
    // of the whole project may stop after four values because audio and masks have defaults; in
    // that row `[false,2,[]]` is the zoom and `[0,1500,1]` a segment. Unknown keys are skipped at
    // the top level.
    const Case cases[] = {
        {"no audio, no masks", project_with(""), required_only()},
        {"empty audio object", project_with(R"("audio":{},"masks":[])"), required_only()},
        {"empty audio array", project_with(R"("audio":[])"), required_only()},
        {"music null", project_with(R"("audio":{"music":null})"), required_only()},
        {"music given", project_with(R"("audio":{"music":{"path":"/m.mp3","name":"M","volume":1,"duck":false}})"),
            with_music},
        // the reader keeps the stored number; normalising sets it to 1
        {"another version", project_replacing("version", "7"), stored_version},
        {"four values", fmt::format(R"([1,{},[false,2,[]],[[0,1500,1]]])", style_text), required_only()},
        {"whole number speed", project_replacing("segments", R"([{"startMs":0,"endMs":1500,"speed":2}])"), faster},
        {"unknown keys", project_with(R"("title":"x","zoomLevel":[1])"), required_only()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_document = EditorProject::deserialize(c.input);
        ASSERT_TRUE(from_document) << from_document.error().display();
        EXPECT_EQ(*from_document, c.expected);
        // The same input must give the same project when it is first parsed into a value and then
        // read from that.
        auto from_value = EditorProject::from_value(*json::parse_value(c.input));
        ASSERT_TRUE(from_value) << from_value.error().display();
        EXPECT_EQ(*from_value, c.expected);
    }
    // The defaults are spelled out here because the rows above cannot catch a change in them:
    // their expected projects are built from the same default AudioMix, so both sides would move
    // together.
    AudioMix mix;
    EXPECT_EQ(mix.system_volume, 1);
    EXPECT_EQ(mix.mic_volume, 1);
    EXPECT_TRUE(mix.normalize);
    EXPECT_FALSE(mix.reduce_noise || mix.echo_cancellation || mix.voice_mode || mix.music);
}

TEST(EditorProject, ReadsEveryPartAndWritesItBackInBothForms)
{
    EditorProject project = fully_set();
    auto compact = project.serialize();
    ASSERT_TRUE(compact);
    EXPECT_EQ(EditorProject::deserialize(*compact), project);
    // The comparison starts at the `zoom` key, which skips version and style. Times are written as
    // integers, while scales, speeds and volumes are doubles and keep a decimal, so 2 becomes
    // `2.0`.
    EXPECT_EQ(compact->substr(compact->find(R"("zoom")")),
        R"("zoom":{"auto":true,"defaultScale":2.5,"regions":[)"
        R"({"startMs":100,"endMs":900,"scale":2.0,"focus":{"type":"cursor"},"loupe":false},)"
        R"({"startMs":1000,"endMs":1400,"scale":3.0,"focus":{"type":"point","x":0.25,"y":0.75},"loupe":true}]},)"
        R"("segments":[{"startMs":0,"endMs":700,"speed":1.0},{"startMs":900,"endMs":1500,"speed":2.0}],)"
        R"("audio":{"systemVolume":0.5,"micVolume":1.5,"normalize":false,"reduceNoise":true,"echoCancellation":true,)"
        R"("music":{"path":"/r/x.pellix/music.m4a","name":"Theme","volume":0.5,"duck":true},"voiceMode":true},)"
        R"("masks":[{"startMs":200,"endMs":800,"kind":"highlight","rect":{"x":0.1,"y":0.2,"w":0.3,"h":0.4}}]})");

    auto pretty = project.serialize(json::Layout::Pretty);
    ASSERT_TRUE(pretty);
    EXPECT_EQ(EditorProject::deserialize(*pretty), project);
    EXPECT_TRUE(pretty->starts_with("{\n  \"version\": 1,\n  \"style\": {\n    \"aspect\": \"auto\",")) << *pretty;
    // Pins the two-space indentation on the way out: the mask closes at four spaces, the list at
    // two, the project at none, and the text stops there.
    EXPECT_TRUE(pretty->ends_with("\n    }\n  ]\n}")) << "no line feed after the closing brace";

    // An empty segment list can be written. Defaults are written out in full, too: the missing
    // audio appears with its values, `music` as null and `masks` as an empty list, so a default
    // matters for reading and does not shorten the output.
    EditorProject empty_lists = required_only();
    empty_lists.segments.clear();
    auto written = empty_lists.serialize();
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->ends_with(R"("segments":[],"audio":{"systemVolume":1.0,"micVolume":1.0,"normalize":true,)"
                                   R"("reduceNoise":false,"echoCancellation":false,"music":null,"voiceMode":false},)"
                                   R"("masks":[]})"))
        << *written;
}

TEST(EditorProject, RefusesWhatIsNotAProject)
{
    // Ends right after the `zoom` key, so that a zoom value and one closing brace complete the
    // project. The other required keys are already present, which makes the zoom the sole cause of
    // a refusal.
    const std::string region_prefix =
        R"({"version":1,"style":)" + std::string(style_text) + R"(,"segments":[],"zoom":)";
    auto with_zoom = [&](std::string_view zoom) { return region_prefix + std::string(zoom) + "}"; };
    // These builders nest: a focus is put in a region, the region in a zoom, and the zoom in a
    // project. The reader thus has to carry an error from the innermost part up to the whole
    // project.
    auto with_region = [&](std::string_view region) {
        return with_zoom(fmt::format(R"({{"auto":true,"defaultScale":2,"regions":[{}]}})", region));
    };
    auto with_focus = [&](std::string_view focus) {
        return with_region(fmt::format(R"({{"startMs":0,"endMs":10,"scale":2,"focus":{}}})", focus));
    };
    auto with_mask = [&](std::string_view mask) { return project_with(fmt::format(R"("masks":[{}])", mask)); };
    // Some rows mark exact limits. Three values are too few for a project although four are
    // enough, and the message still names all 6 elements. In `["point",0.5]` the tag is not
    // counted, hence length 1. For u32 times, 4294967296 is one above the largest value, and `1.0`
    // is refused although it is whole. Audio given as null is an error, whereas null music is
    // accepted, so a default stands in for a missing key and not for null.
    expect_refused_in_both_modes<EditorProject>({
        // the first missing key in declaration order
        {"no version", project_without("version"), "missing field `version`"},
        {"no style and no segments", R"({"version":1,"zoom":{"auto":false,"defaultScale":2,"regions":[]}})",
            "missing field `style`"},
        {"no segments", project_without("segments"), "missing field `segments`"},
        {"zoom without scale", with_zoom(R"({"auto":true,"regions":[]})"), "missing field `defaultScale`"},
        {"region without focus", with_region(R"({"startMs":0,"endMs":10,"scale":2})"), "missing field `focus`"},
        {"point without y", with_focus(R"({"type":"point","x":0.5})"), "missing field `y`"},
        {"unknown focus", with_focus(R"({"type":"face"})"), "unknown variant `face`, expected `cursor` or `point`"},
        {"focus as a number", with_focus("1"), "invalid type: integer `1`, expected internally tagged enum ZoomFocus"},
        {"short point array", with_focus(R"(["point",0.5])"),
            "invalid length 1, expected struct variant ZoomFocus::Point with 2 elements"},
        {"mask kind in upper case", with_mask(R"({"startMs":0,"endMs":1,"kind":"Blur","rect":[0,0,1,1]})"),
            "unknown variant `Blur`, expected `blur` or `highlight`"},
        {"mask without rect", with_mask(R"({"startMs":0,"endMs":1,"kind":"blur"})"), "missing field `rect`"},
        {"music without duck", project_with(R"("audio":{"music":{"path":"a","name":"b","volume":1}})"),
            "missing field `duck`"},
        // times are u32 integers
        {"fractional start", project_replacing("segments", R"([{"startMs":1.0,"endMs":1500,"speed":1}])"),
            "invalid type: floating point `1.0`, expected u32"},
        {"negative start", project_replacing("segments", R"([{"startMs":-5,"endMs":1500,"speed":1}])"),
            "invalid value: integer `-5`, expected u32"},
        {"start beyond u32", project_replacing("segments", R"([{"startMs":4294967296,"endMs":1500,"speed":1}])"),
            "invalid value: integer `4294967296`, expected u32"},
        {"exponent version", project_replacing("version", "1e0"), "invalid type: floating point `1.0`, expected u32"},
        // own texts
        {"not an object", "3", "invalid type: integer `3`, expected struct EditorProject"},
        {"three values", fmt::format(R"([1,{},[false,2,[]]])", style_text),
            "invalid length 3, expected struct EditorProject with 6 elements"},
        {"zoom as text", with_zoom(R"("auto")"), "invalid type: string \"auto\", expected struct ZoomSettings"},
        {"short zoom array", with_zoom("[true,2]"), "invalid length 2, expected struct ZoomSettings with 3 elements"},
        {"short region array", with_region("[0,10,2]"), "invalid length 3, expected struct ZoomRegion with 5 elements"},
        {"region as text", with_region(R"("r")"), "invalid type: string \"r\", expected struct ZoomRegion"},
        {"short segment array", project_replacing("segments", "[[0,1500]]"),
            "invalid length 2, expected struct ClipSegment with 3 elements"},
        {"segment as null", project_replacing("segments", "[null]"), "invalid type: null, expected struct ClipSegment"},
        {"audio as null", project_with(R"("audio":null)"), "invalid type: null, expected struct AudioMix"},
        {"short music array", project_with(R"("audio":{"music":["a","b",1]})"),
            "invalid length 3, expected struct Music with 4 elements"},
        {"music as text", project_with(R"("audio":{"music":"a"})"),
            "invalid type: string \"a\", expected struct Music"},
        {"short mask array", with_mask(R"([0,1,"blur"])"), "invalid length 3, expected struct Mask with 4 elements"},
        {"mask as text", with_mask(R"("m")"), "invalid type: string \"m\", expected struct Mask"},
    });
}

TEST(EditorProject, ACursorFocusIgnoresOtherKeysAndTheTagMayStandAnywhere)
{
    struct Case {
        const char* name;
        std::string input;
        ZoomFocus expected;
    };
    // The tag decides the variant wherever it stands, so a reader has to hold back `x` and `y`
    // until it has seen `type`. In the array form the tag must come first, followed by x and y.
    const Case cases[] = {
        {"cursor with a stray x", R"({"type":"cursor","x":1})", zoom_focus::Cursor{}},
        {"tag last", R"({"y":0.5,"x":0.25,"type":"point"})", zoom_focus::Point{.x = 0.25, .y = 0.5}},
        {"point with extra keys", R"({"type":"point","x":1,"y":2,"z":3})", zoom_focus::Point{.x = 1, .y = 2}},
        {"array form", R"(["point",1,2])", zoom_focus::Point{.x = 1, .y = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json::from_text<ZoomFocus>(c.input), c.expected);
        EXPECT_EQ(json::from_value_text<ZoomFocus>(c.input), c.expected);
    }
}

TEST(EditorProject, ARepeatedMusicKeyIsRefusedInTextEvenAfterNullAndTheLastWinsInAValue)
{
    // The first `music` is null on purpose: a reader that took an empty optional to mean "not seen
    // yet" would miss the repetition.
    const std::string input =
        project_with(R"("audio":{"music":null,"music":{"path":"/m.mp3","name":"M","volume":1,"duck":false}})");
    auto from_document = EditorProject::deserialize(input);
    ASSERT_FALSE(from_document);
    // Column 324 is the closing quote of the second `music` key, so the repetition is reported
    // before its value is read. The number counts from the start of the text and shifts with any
    // change of length in style_text or project_with.
    EXPECT_EQ(from_document.error().display(), "serialization error: duplicate field `music` at line 1 column 324");
    // Here the repetition is already resolved when the project is read, since parse_value keeps
    // the last of equal keys.
    auto from_value = EditorProject::from_value(*json::parse_value(input));
    ASSERT_TRUE(from_value) << from_value.error().display();
    EXPECT_EQ(from_value->audio.music, (Music{.path = "/m.mp3", .name = "M", .volume = 1, .duck = false}));
}

TEST(ProjectDefaults, TakeTheDefaultStyleAndEchoRemovalFromTheSettings)
{
    // With untouched settings no style is chosen, which stays visible as nullopt instead of being
    // replaced by a ready-made look, and the mix is the plain default.
    config::AppSettings settings;
    ProjectDefaults plain = ProjectDefaults::from_settings(settings);
    EXPECT_EQ(plain.style, std::nullopt);
    EXPECT_EQ(plain.audio, AudioMix{});

    // The optional has to be filled before its padding can be set through the arrow.
    settings.default_style = start_look();
    settings.default_style->padding = 0.2;
    settings.capture.echo_cancellation = true;
    ProjectDefaults chosen = ProjectDefaults::from_settings(settings);
    EXPECT_EQ(chosen.style, settings.default_style);
    // Starting from a default mix and changing one flag shows that echo cancellation is the one
    // audio value that differs because of these settings.
    AudioMix expected;
    expected.echo_cancellation = true;
    EXPECT_EQ(chosen.audio, expected);
}

TEST(EditorLists, ClipSegmentsZoomRegionsAndMusicAreWrittenCompactly)
{
    EXPECT_EQ(serialize_clip_segments({}), "[]");
    EXPECT_EQ(serialize_clip_segments(
                  {{.start_ms = 0, .end_ms = 1500, .speed = 1}, {.start_ms = 2000, .end_ms = 2500, .speed = 1.5}}),
        R"([{"startMs":0,"endMs":1500,"speed":1.0},{"startMs":2000,"endMs":2500,"speed":1.5}])");
    // `loupe` is not given here, so the region takes its default and is written as false.
    EXPECT_EQ(serialize_zoom_regions({{.start_ms = 1, .end_ms = 2, .scale = 2, .focus = zoom_focus::Cursor{}}}),
        R"([{"startMs":1,"endMs":2,"scale":2.0,"focus":{"type":"cursor"},"loupe":false}])");

    // No music is written as the JSON word `null`, not as an empty text, so the result is still
    // valid JSON.
    EXPECT_EQ(serialize_music(std::nullopt), "null");
    EXPECT_EQ(serialize_music(Music{.path = "/b.pellix/music.mp3", .name = "Song", .volume = 0.5, .duck = true}),
        R"({"path":"/b.pellix/music.mp3","name":"Song","volume":0.5,"duck":true})");

    // The keys are given in reverse to show that a segment is matched by name and not by position.
    // `speed` has no default, so the second value, which lacks it, is refused.
    auto segment = ClipSegment::from_value(*json::parse_value(R"({"speed":2,"endMs":10,"startMs":5})"));
    EXPECT_EQ(segment, (ClipSegment{.start_ms = 5, .end_ms = 10, .speed = 2}));
    auto refused = ClipSegment::from_value(*json::parse_value(R"({"startMs":5,"endMs":10})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "serialization error: missing field `speed`");
}

TEST(ProjectDescriptions, MarkDefaultsNullableMusicAndReferToTheirParts)
{
    describe::TypeCollection types;
    json::Codec<EditorProject>::describe(types);
    // A missing type is reported by name but does not stop the test, and the calls below use the
    // returned pointer at once. The loop over the names therefore comes first, as a readable list
    // of what has to be registered.
    auto find = [&](std::string_view name) {
        const describe::NamedType* type = types.find(fmt::format("pellix_core::domain::editor::{}", name));
        EXPECT_NE(type, nullptr) << name;
        return type;
    };
    for (std::string_view name : {"EditorProject", "ZoomSettings", "ZoomRegion", "ZoomFocus", "ClipSegment", "AudioMix",
             "Music", "Mask", "MaskKind", "Crop", "Style"})
        find(name);
    // Describing the project registers the types it refers to, directly or through other types.
    // Crop belongs to the style's fourteen and is used by Mask as well, but counts once.
    EXPECT_EQ(types.size(), 23u) << "the project's own nine and the fourteen of the style, each once";

    const describe::Attribute default_marker{describe::Attribute::Name::Default, std::nullopt};
    const describe::Attribute nullable_marker{describe::Attribute::Name::Nullable, std::nullopt};
    // Returns a copy of the field list, so the results can be kept or indexed on the spot.
    // std::get throws if the named type is an enum.
    auto fields = [&](std::string_view name) { return std::get<describe::StructShape>(find(name)->shape).fields; };
    auto project = fields("EditorProject");
    ASSERT_EQ(project.size(), 6u);
    EXPECT_EQ(project[3].docs,
        " Kept parts of the recording, in order. Gaps between them are cuts;\n"
        " the first start and last end are the trim points.");
    EXPECT_EQ(project[3].type,
        describe::DataType::list(describe::DataType::reference("pellix_core::domain::editor::ClipSegment")));
    // Positions follow the declaration order, so 4 is `audio` and 5 is `masks`, the two parts a
    // project text may leave out. The version at 0 stands for the required ones and has no marker.
    EXPECT_EQ(project[4].attributes, std::vector{default_marker});
    EXPECT_EQ(project[5].attributes, std::vector{default_marker});
    EXPECT_TRUE(project[0].attributes.empty());

    auto zoom = fields("ZoomSettings");
    // The described name is the JSON one, because `auto` is a C++ keyword and the member is called
    // `automatic`. The neighbouring `default_scale` keeps its C++ spelling.
    EXPECT_EQ(zoom[0].name, "auto");
    EXPECT_EQ(zoom[1].name, "default_scale");
    // Field 4 is `loupe`, which the shorter regions in the tests above leave out.
    EXPECT_EQ(fields("ZoomRegion")[4].attributes, std::vector{default_marker});

    const describe::NamedType* audio = find("AudioMix");
    EXPECT_EQ(audio->docs, " Per-track levels and clean-up, applied when exporting.");
    // Here the default marker sits on the type itself, after its other attributes, because a
    // missing member inside the audio object also takes its default.
    EXPECT_EQ(audio->attributes.back(), default_marker);
    auto mix = fields("AudioMix");
    EXPECT_EQ(mix[5].name, "music");
    // Music is marked as nullable rather than as defaulted on its own, which fits the writer
    // putting out null for it.
    EXPECT_EQ(mix[5].attributes, std::vector{nullable_marker});
    EXPECT_EQ(mix[4].docs,
        " Removes call audio the mic picked up from the speakers, using the\n system track as the reference.");

    EXPECT_EQ(find("Mask")->docs,
        " An area of the recording (fractions of its size, top-left origin) that is\n"
        " blurred or highlighted from `start_ms` to `end_ms`.");
    // The mask's area reuses the crop rectangle of the style instead of a type of its own.
    EXPECT_EQ(fields("Mask")[3].type, describe::DataType::reference("pellix_core::domain::editor::Crop"));
    // The order is cursor, then point: the first variant has no fields, the second has `x` and
    // `y`. This is why ZoomFocus is checked by hand and not with a helper that expects plain
    // variants.
    const auto& focus = std::get<describe::EnumShape>(find("ZoomFocus")->shape);
    ASSERT_EQ(focus.variants.size(), 2u);
    EXPECT_TRUE(focus.variants[0].fields.empty());
    EXPECT_EQ(focus.variants[1].fields.size(), 2u);
    EXPECT_EQ(focus.variants[1].docs, " Hold on a fixed point.");
    const auto& kinds = std::get<describe::EnumShape>(find("MaskKind")->shape);
    EXPECT_EQ(kinds.variants[0].docs, " Hide what's there (passwords, emails…).");
}

} // namespace
} // namespace pellix_core::domain::editor
