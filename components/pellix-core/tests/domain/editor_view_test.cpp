/*
 * Pins the JSON text of the editor's view types, the step from a time to a frame index, and the
 * set of types their descriptions register. The writing tests start from default objects and
 * change a few members, so a changed default, key name or key order makes them fail. The
 * description test puts EditorState and PreviewPlan into one shared collection and then checks its
 * paths, its size and a few fields by position.
 */
#include "pellix_core/domain/editor_view.hpp"

#include <set>

#include <gtest/gtest.h>

#include "pellix_core/domain/editor_view_json.hpp"

namespace pellix_core::domain::editor {
namespace {

TEST(FrameSample, EveryFrameCarriesAllFourteenKeysWithNullsAndEmptyLists)
{
    // Only t is set, so the rest of the expected text pins the defaults: scales at 1.0, positions
    // at 0.5, an absent cursor and keys as null, and no ripples as an empty list. None of these
    // keys is left out when it has nothing to say.
    PreviewPlan plan{33, {FrameSample{}}};
    plan.frames[0].t = 1500;
    EXPECT_EQ(plan.serialize(),
        R"({"intervalMs":33,"frames":[{"t":1500,"zoom":1.0,"focusX":0.5,"focusY":0.5,"cursor":null,"ripples":[],)"
        R"("keys":null,"cameraScale":1.0,"cameraFlip":0.0,"faceX":0.5,"faceY":0.5,"loupe":1.0,"loupeX":0.5,"loupeY":0.5}]})");

    // The three parts that were null or empty above are filled here. Each is searched for as a
    // fragment, so the check covers the nested object and its key order but not its neighbours.
    FrameSample drawn;
    drawn.cursor = CursorSample{0.25, 0.75, 0.9, 1.0, "ibeam"};
    drawn.ripples = {{0.25, 0.75, 0.5}};
    drawn.keys = KeySample{"Ctrl+Shift+2", 0.8};
    auto text = json::to_text(drawn);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("cursor":{"x":0.25,"y":0.75,"scale":0.9,"opacity":1.0,"kind":"ibeam"})"), std::string::npos);
    EXPECT_NE(text->find(R"("ripples":[{"x":0.25,"y":0.75,"progress":0.5}])"), std::string::npos);
    EXPECT_NE(text->find(R"("keys":{"text":"Ctrl+Shift+2","opacity":0.8})"), std::string::npos);
}

TEST(PreviewPlan, FrameLookupNeverDividesByZero)
{
    struct Case {
        const char* name;
        std::uint32_t interval_ms;
        std::size_t frame_count;
        std::uint32_t t_ms;
        std::optional<std::size_t> expected;
    };
    // The index is the time divided by the interval, rounded down and held to the last frame: 119
    // / 40 gives 2, and 100000 / 40 gives 2500, which becomes 9 for ten frames. A zero interval
    // acts like an interval of 1 here, so time 5 gives 5, or 2 with three frames. With no frames
    // there is no index to hold to, hence nullopt.
    const Case cases[] = {
        {"on the grid", 40, 10, 80, 2},
        {"between entries rounds down", 40, 10, 119, 2},
        {"past the end is the last", 40, 10, 100'000, 9},
        {"zero interval", 0, 10, 5, 5},
        {"zero interval past the end", 0, 3, 5, 2},
        {"no frames", 40, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frames are identical, so the answer can depend only on the interval, the count and
        // the time asked for.
        PreviewPlan plan{c.interval_ms, std::vector<FrameSample>(c.frame_count)};
        EXPECT_EQ(plan.frame_index(c.t_ms), c.expected);
    }
}

TEST(EditorState, ListsAreWrittenAsArraysOfTheirNames)
{
    EditorState state;
    state.audio_tracks = {AudioTrackKind::System, AudioTrackKind::Microphone};
    auto text = state.serialize();
    ASSERT_TRUE(text) << text.error().display();
    // The closing brace in the fragment also pins audioTracks and clicks as the last two keys of
    // the state.
    EXPECT_NE(text->find(R"("audioTracks":["system","microphone"],"clicks":[]})"), std::string::npos) << *text;
    EXPECT_NE(text->find(R"("hasCursor":false,"hasWebcam":false,"hasCameraCutout":false,"hasKeys":false)"), std::string::npos);
}

// EditorState reaches 28 types: itself, RecordingMeta with RecordingId and RecordingKind,
// EditorProject, Style with AspectRatio, Background, Crop, CursorStyle, CursorLook, CameraStyle,
// CameraShape, Corner, CameraLayout, KeysStyle, KeysPosition, CaptionStyle and CaptionLook,
// ZoomSettings, ZoomRegion, ZoomFocus, ClipSegment, AudioMix, Music, Mask, MaskKind and
// AudioTrackKind. PreviewPlan adds itself, FrameSample, CursorSample, Ripple and KeySample.
constexpr std::size_t expected_type_count = 33;

TEST(EditorState, DescribingItRegistersEveryReachableTypeOnce)
{
    describe::TypeCollection types;
    json::Codec<EditorState>::describe(types);
    json::Codec<PreviewPlan>::describe(types);
    std::set<std::string> paths;
    // insert reports false for a path already in the set, so a type registered twice fails here
    // and is named.
    for (const auto* type : types.types())
        EXPECT_TRUE(paths.insert(type->full_path()).second) << type->full_path();
    for (const char* expected : {"pellix_core::domain::editor::EditorState", "pellix_core::domain::recording::RecordingMeta",
             "pellix_core::domain::editor::EditorProject", "pellix_core::domain::editor::Style",
             "pellix_core::domain::editor::AudioTrackKind", "pellix_core::domain::editor::PreviewPlan",
             "pellix_core::domain::editor::FrameSample", "pellix_core::domain::editor::CursorSample",
             "pellix_core::domain::editor::Ripple", "pellix_core::domain::editor::KeySample"})
        EXPECT_TRUE(paths.contains(expected)) << expected;
    EXPECT_EQ(types.size(), expected_type_count) << ::testing::PrintToString(paths);

    const auto& fields = std::get<describe::StructShape>(types.find("pellix_core::domain::editor::FrameSample")->shape).fields;
    // Stops the test before the indexed reads below. The positions follow the written key order,
    // so 4 is the cursor and 8 is cameraFlip.
    ASSERT_EQ(fields.size(), 14u);
    EXPECT_EQ(fields[4].type, describe::DataType::optional(describe::DataType::reference("pellix_core::domain::editor::CursorSample")));
    // Docs are compared byte for byte, including the leading space and the line break inside the
    // text.
    EXPECT_EQ(fields[8].docs,
        " 0 = the camera's own corner, 1 = the mirrored corner (moved out of the\n cursor's way); in between while it slides.");
    EXPECT_EQ(fields[8].attributes.size(), 1u) << "defaulted";
    const auto& cursor = std::get<describe::StructShape>(types.find("pellix_core::domain::editor::CursorSample")->shape).fields;
    EXPECT_EQ(cursor[4].docs, " Cursor shape: \"arrow\", \"ibeam\", \"pointer\", …");
}

} // namespace
} // namespace pellix_core::domain::editor
