// The preview's motion plan through the router of a set-up application.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "commands/editor/editor_recordings.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

using pellix_core::json::Node;

// A document as the page sends it, without `audio` and `masks`, which may be left out.
std::string project_text(std::uint32_t duration_ms)
{
    const std::string state = std::string(R"({"aspect":"auto","background":{"type":"none"},"padding":0.08,)")
        + R"("cornerRadius":0.012,"shadow":0.6,"shadowAngle":90,"shadowDistance":0.25,"shadowSoftness":0.2,)"
        + R"("inset":0,"insetColor":"#ffffff","deviceFrame":false,"crop":{"x":0,"y":0,"w":1,"h":1},)"
        + R"("cursor":{"visible":true,"size":1.5,"smoothing":0.6,"hideWhenIdle":true,"clickEffect":true,)"
        + R"("motionBlur":true,"loopPosition":false,"clickSound":false,"look":"macos"},)"
        + R"("camera":{"visible":true,"shape":"circle","size":0.22,"position":"bottomRight","mirror":true,)"
        + R"("shrinkOnZoom":true,"avoidCursor":true,"layout":"overlay","hideWhenSilent":false,)"
        + R"("removeBackground":false,"followFace":false,"brightness":0,"contrast":0,"saturation":0,"warmth":0,)"
        + R"("sharpen":0},"keys":{"visible":true,"size":1,"position":"bottom"},)"
        + R"("captions":{"look":"pill","size":1,"position":"bottom","highlightWords":false}})";
    return fmt::format(R"({{"version":1,"style":{},"zoom":{{"auto":false,"defaultScale":2,"regions":[]}},)"
                       R"("segments":[{{"startMs":0,"endMs":{},"speed":1}}]}})",
        state, duration_ms);
}

std::string plan_args(const EditorRecording& take)
{
    return take.id_args(R"(,"project":)" + project_text(take.meta.duration_ms));
}

std::vector<std::string> keys_of(const Node& object)
{
    std::vector<std::string> keys;
    if (const auto* members = object.as_object())
        for (const auto& [key, value] : *members)
            keys.push_back(key);
    return keys;
}

class PreviewPlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommandAppOptions options;
        // No web view: the memory case limits this process's address space.
        options.main_window = false;
        m_app = CommandApp::start(options);
        ASSERT_TRUE(m_app);
    }

    std::unique_ptr<CommandApp> m_app;
};

TEST_F(PreviewPlan, OneSampleEvery33MillisecondsUpToTheDuration)
{
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint64_t>>> cases{
        {0, {0}}, {98, {0, 33, 66}}, {99, {0, 33, 66, 99}}, {100, {0, 33, 66, 99}}};
    for (const auto& [duration, times] : cases) {
        SCOPED_TRACE(duration);
        const EditorRecording take = add_editor_recording(*m_app, duration);
        const std::string reply = m_app->call("preview_plan", plan_args(take));
        ASSERT_TRUE(reply.starts_with(R"({"intervalMs":33,"frames":[{"t":0,"zoom":1.0,)")) << reply;
        auto plan = pellix_core::json::parse(reply);
        ASSERT_TRUE(plan) << reply;
        const Node* frames = plan->find("frames");
        ASSERT_TRUE(frames && frames->as_array());
        std::vector<std::uint64_t> found;
        for (const Node& frame : *frames->as_array())
            found.push_back(*frame.find("t")->as_unsigned());
        EXPECT_EQ(found, times);
    }
}

TEST_F(PreviewPlan, FramesAreWrittenCompactInTheirMemberOrder)
{
    // Nothing recorded beside the movie: no cursor, no rings, no shortcut.
    const EditorRecording bare = add_editor_recording(*m_app, 1'000);
    const std::string reply = m_app->call("preview_plan", plan_args(bare));
    EXPECT_EQ(reply.find(' '), std::string::npos);
    EXPECT_NE(reply.find(R"("cursor":null,"ripples":[],"keys":null,)"), std::string::npos) << reply;
    EXPECT_NE(reply.find(R"("loupe":1.0,)"), std::string::npos) << reply;
    auto plan = pellix_core::json::parse(reply);
    ASSERT_TRUE(plan);
    EXPECT_EQ(keys_of(*plan), (std::vector<std::string>{"intervalMs", "frames"}));
    EXPECT_EQ(keys_of(plan->find("frames")->as_array()->front()),
        (std::vector<std::string>{"t", "zoom", "focusX", "focusY", "cursor", "ripples", "keys", "cameraScale",
            "cameraFlip", "faceX", "faceY", "loupe", "loupeX", "loupeY"}));

    // With a click and a shortcut: a cursor, a ring and the shortcut in their own member orders.
    const EditorRecording take = add_editor_recording(*m_app, 4'000);
    take.write("cursor.jsonl", cursor_lines(4'000, {1'000}));
    take.write("keys.jsonl", key_lines({1'000}));
    auto busy = pellix_core::json::parse(m_app->call("preview_plan", plan_args(take)));
    ASSERT_TRUE(busy);
    bool drawn = false;
    bool ring = false;
    bool shortcut = false;
    for (const Node& frame : *busy->find("frames")->as_array()) {
        if (!frame.find("cursor")->is_null()) {
            drawn = true;
            EXPECT_EQ(keys_of(*frame.find("cursor")), (std::vector<std::string>{"x", "y", "scale", "opacity", "kind"}));
        }
        if (!frame.find("ripples")->as_array()->empty()) {
            ring = true;
            EXPECT_EQ(keys_of(frame.find("ripples")->as_array()->front()), (std::vector<std::string>{"x", "y", "progress"}));
        }
        if (!frame.find("keys")->is_null()) {
            shortcut = true;
            EXPECT_EQ(*pellix_core::json::to_text(*frame.find("keys")->find("text")), R"("Ctrl+S")");
        }
    }
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(ring);
    EXPECT_TRUE(shortcut);
}

TEST_F(PreviewPlan, ALongPlanIsTheRenderServicesOwnThoughWrittenWhileItIsMade)
{
    // Some blocks of frames, with a cursor, rings and shortcuts along them.
    const EditorRecording take = add_editor_recording(*m_app, 120'000);
    take.write("cursor.jsonl", cursor_lines(120'000, {1'000, 50'000, 119'000}));
    take.write("keys.jsonl", key_lines({2'000, 60'000, 118'000}));
    const std::string reply = m_app->call("preview_plan", plan_args(take));
    const auto project = pellix_core::domain::editor::EditorProject::deserialize(project_text(take.meta.duration_ms));
    ASSERT_TRUE(project);
    const auto plan = m_app->state().renderer->frame_samples(take.meta.id, *project);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->frames.size(), 3'637u);
    EXPECT_TRUE(reply == *pellix_core::json::to_text(*plan)) << reply.substr(0, 200);
}

TEST_F(PreviewPlan, ArgumentsAndRecordsAreChecked)
{
    const std::string unknown = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
    EditorRecording ghost;
    ghost.meta.id = *pellix_core::domain::recording::RecordingId::parse(unknown);
    EXPECT_EQ(m_app->call("preview_plan", plan_args(ghost)), fmt::format(R"({{"message":"not found: recording {}"}})", unknown));
    const EditorRecording untrusted = add_untrusted_recording(*m_app);
    EXPECT_EQ(m_app->call("preview_plan", plan_args(untrusted)), R"({"message":"invalid input: invalid path"})");
    const std::string no_style = m_app->call("preview_plan",
        untrusted.id_args(R"(,"project":{"version":1,"zoom":{"auto":false,"defaultScale":2,"regions":[]},"segments":[]})"));
    EXPECT_TRUE(no_style.starts_with(R"("invalid args `project` for command `preview_plan`: )")) << no_style;
}

#if !defined(__SANITIZE_ADDRESS__)
// The largest resident and mapped size this process may still grow by, in bytes.
rlim_t mapped_now()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmSize:"))
            return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

TEST_F(PreviewPlan, APlanTheMemoryCannotHoldFailsTheCallNotTheProcess)
{
    // A day of frames is about 2.6 million samples, several hundred megabytes.
    const EditorRecording day = add_editor_recording(*m_app, 24u * 60u * 60u * 1000u);
    const std::string args = plan_args(day);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    // The plan's frames (about 600 MB) cannot fit; the room left is for what the other threads
    // map meanwhile, new malloc arenas' 128 MB reservations among them, so that only the plan
    // fails (with 256 MB a loaded machine sometimes left too little to answer).
    static_assert(sizeof(pellix_core::domain::editor::FrameSample) * (24u * 60u * 60u * 1000u / 33u) > (384u << 20));
    const rlimit tight{mapped_now() + (384u << 20), before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const std::string reply = m_app->call("preview_plan", args);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    EXPECT_EQ(reply, R"({"message":"platform error: not enough memory for the preview plan"})");

    const EditorRecording short_one = add_editor_recording(*m_app, 100);
    EXPECT_TRUE(m_app->call("preview_plan", plan_args(short_one)).starts_with(R"({"intervalMs":33,)"));
}
#endif

} // namespace
} // namespace pellix_desktop_lib::command_testing
