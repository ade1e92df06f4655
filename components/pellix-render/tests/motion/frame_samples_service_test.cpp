// The render service's frame samples on recordings in a scratch library, and one whole plan
// checked byte for byte.

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "pellix_core/json/writer.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_testing/fixture_bundle.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_render::service {
namespace {

namespace editor = pellix_core::domain::editor;

std::shared_ptr<RenderService> service_of(const pellix_testing::FixtureBundle& bundle)
{
    // No media module: the spans and face points come from the bundle's files.
    return RenderService::create(bundle.library(), pellix_macos_bridge::ffi::BridgeApi{});
}

TEST(FrameSamplesService, OneSampleEveryThirtyThreeMillisecondsOfTheRecordedDuration)
{
    for (const auto& [duration, frames] : {std::pair{0u, 1u}, {32u, 1u}, {33u, 2u}}) {
        pellix_testing::FixtureBundle bundle({.duration_ms = duration});
        ASSERT_TRUE(bundle.ready());
        // Without tracks every frame is still there, the cursor absent.
        const auto plan = service_of(bundle)->frame_samples(bundle.id(), {});
        ASSERT_TRUE(plan.has_value()) << plan.error().display();
        EXPECT_EQ(plan->interval_ms, 33u);
        ASSERT_EQ(plan->frames.size(), frames) << duration;
        EXPECT_FALSE(plan->frames.front().cursor);
        EXPECT_FALSE(plan->frames.front().keys);
    }
}

TEST(FrameSamplesService, ErrorsArePassedOnAndNoPlanIsMade)
{
    pellix_testing::FixtureBundle bundle;
    ASSERT_TRUE(bundle.ready());
    const auto service = service_of(bundle);

    const auto unknown = service->frame_samples(pellix_core::domain::recording::RecordingId::generate().value(), {});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind(), pellix_core::ErrorKind::NotFound);

    bundle.write("cursor.jsonl", "{\"t\":1,\"x\":0,\"y\":0,\"c\":\"\xC3\"}\n{\"t\":2,\"x\":0,\"y\":0}\n");
    const auto unreadable = service->frame_samples(bundle.id(), {});
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(unreadable.error().display(), "I/O error: stream did not contain valid UTF-8");

    const auto too_long = bundle.add_recording(
        {.id = "", .title = "Long", .duration_ms = 24u * 60u * 60u * 1000u + 1, .folder = "long.pellix"});
    const auto refused = service->frame_samples(too_long.id, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), pellix_core::ErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().message(), "recording too long to preview");
}

// Six seconds that use every part of the motion: two clicks, a shortcut, a zoom onto a point,
// a loupe, the cursor in the camera's corner, a camera that hides in silence and follows a face,
// and the cursor's loop back.
TEST(FrameSamplesService, WholePlanOfARecordingUsingEveryFeatureIsStable)
{
    pellix_testing::FixtureBundle bundle({.duration_ms = 6000});
    ASSERT_TRUE(bundle.ready());
    bundle.write("cursor.jsonl",
        "{\"t\":0,\"x\":0.3,\"y\":0.4,\"b\":0,\"c\":\"arrow\"}\n"
        "{\"t\":900,\"x\":0.45,\"y\":0.5,\"b\":0,\"c\":\"arrow\"}\n"
        "{\"t\":1000,\"x\":0.5,\"y\":0.5,\"b\":1,\"c\":\"pointer\"}\n"
        "{\"t\":1100,\"x\":0.5,\"y\":0.5,\"b\":0,\"c\":\"pointer\"}\n"
        "{\"t\":2200,\"x\":0.95,\"y\":0.93,\"b\":0,\"c\":\"arrow\"}\n"
        "{\"t\":3200,\"x\":0.96,\"y\":0.95,\"b\":0,\"c\":\"arrow\"}\n"
        "{\"t\":3600,\"x\":0.6,\"y\":0.3,\"b\":0,\"c\":\"ibeam\"}\n"
        "{\"t\":4000,\"x\":0.62,\"y\":0.31,\"b\":1,\"c\":\"ibeam\"}\n"
        "{\"t\":4080,\"x\":0.62,\"y\":0.31,\"b\":0,\"c\":\"ibeam\"}\n");
    bundle.write("keys.jsonl", "{\"t\":1500,\"k\":\"\"}\n{\"t\":2000,\"k\":\"Ctrl+S\"}\n");
    // Speech in windows 5 to 9 of the microphone: one span [500, 2500), silence after it.
    std::string levels = "[";
    for (int w = 0; w < 60; ++w)
        levels += std::string(w == 0 ? "" : ",") + (w >= 5 && w <= 9 ? "-20.0" : "-80.0");
    bundle.write("mic-levels.json", levels + "]");
    bundle.write("webcam.mov", "");
    bundle.write("face-track.json",
        "[{\"t\":0,\"x\":0.4,\"y\":0.5,\"size\":0.2},{\"t\":2000,\"x\":0.6,\"y\":0.45,\"size\":0.2},"
        "{\"t\":4000,\"x\":0.5,\"y\":0.55,\"size\":0.2}]");

    editor::EditorProject project;
    auto& cursor = project.style.cursor;
    cursor.smoothing = 0.5;
    cursor.hide_when_idle = true;
    cursor.click_effect = true;
    cursor.loop_position = true;
    auto& camera = project.style.camera;
    camera.hide_when_silent = true;
    camera.follow_face = true;
    project.zoom.regions = {{500, 2000, 2, editor::zoom_focus::Point{0.2, 0.8}, false},
        {3000, 4500, 1.5, editor::zoom_focus::Point{0.7, 0.3}, true}};
    project.segments = {{0, 5500, 1}};
    const editor::EditorProject before = project;

    const auto plan = service_of(bundle)->frame_samples(bundle.id(), project);
    ASSERT_TRUE(plan.has_value()) << plan.error().display();
    EXPECT_EQ(project, before);
    const auto text = plan->serialize();
    ASSERT_TRUE(text.has_value());

    const std::filesystem::path golden = "tests/data/motion_plan.json";
    if (std::getenv("PELLIX_WRITE_GOLDEN") != nullptr)
        std::ofstream(golden, std::ios::binary) << *text << '\n';
    EXPECT_EQ(*text + '\n', pellix_testing::file_content(golden));

    // Streamed, as the analysis tool prints it, the text is the same.
    struct Collected final : pellix_core::json::TextOutput {
        std::string text;
        bool write(std::string_view piece) override
        {
            text += piece;
            return true;
        }
    } streamed;
    ASSERT_TRUE(plan->serialize_to(streamed).has_value());
    EXPECT_EQ(streamed.text, *text);
}

} // namespace
} // namespace pellix_render::service
