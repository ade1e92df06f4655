// A recording made through the real flow on the shared test X server, the pointer recorded apart
// and the shortcuts logged, then opened in the editor through the router: what the recorder wrote
// is what the editor reads.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "flow/recording_flow.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using pellix_core::json::Node;

void run_tool(const std::vector<std::string>& arguments)
{
    auto ran = pellix_testing::run_program(arguments);
    ASSERT_EQ(ran.exit_code, 0) << arguments.front() << ": " << ran.errors;
}

std::vector<std::int64_t> numbers(const Node* list)
{
    std::vector<std::int64_t> found;
    if (list && list->as_array())
        for (const Node& one : *list->as_array())
            found.push_back(static_cast<std::int64_t>(*one.as_unsigned()));
    return found;
}

TEST(RecordedTelemetry, ClicksAndShortcutsOfARealRecordingOpenInTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    CommandAppOptions options;
    options.main_window = false;
    auto app = CommandApp::start(options);
    ASSERT_TRUE(app);
    auto content = pellix_capture::targets::list_shareable_content(pellix_capture::targets::DesktopWindows::Exclude);
    ASSERT_TRUE(content && !content->displays.empty());

    pellix_core::domain::capture::RecordingRequest request;
    request.source = pellix_core::domain::recording::CaptureSource::Display{content->displays.front().id};
    request.hide_cursor = true;
    request.record_shortcuts = true;
    run_tool({"xdotool", "mousemove", "200", "150"});
    flow::begin_recording(app->state().flow, request);
    const auto status = app->state().recorder->status();
    ASSERT_TRUE(status.recording_id);
    // Scheduled from the recorder's own start; the clicks are compared with each other, since the
    // first sample's time and this clock differ by however long the capture took to start.
    const steady_clock::time_point started = steady_clock::now() - std::chrono::milliseconds(status.elapsed_ms);
    const std::vector<std::int64_t> planned{800, 1'700, 2'600};
    // When each press was made, as near as this process can tell: the moment xdotool, which
    // sends it and waits for the server, is done. A busy machine starts the tool late, so the
    // plan is only a plan.
    std::vector<std::int64_t> pressed;
    for (const std::int64_t at : planned) {
        std::this_thread::sleep_until(started + std::chrono::milliseconds(at));
        run_tool({"xdotool", "mousedown", "1"});
        pressed.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - started).count());
        std::this_thread::sleep_for(100ms);
        run_tool({"xdotool", "mouseup", "1"});
        run_tool({"xdotool", "mousemove_relative", "40", "30"});
    }
    run_tool({"xdotool", "key", "ctrl+shift+k"});
    std::this_thread::sleep_until(started + 3'500ms);
    flow::finish_recording(app->state().flow);

    const std::string args = fmt::format(R"({{"id":"{}"}})", status.recording_id->to_string());
    const std::string state = app->call("load_editor", args);
    auto tree = pellix_core::json::parse(state);
    ASSERT_TRUE(tree && tree->find("clicks")) << state;
    EXPECT_EQ(*pellix_core::json::to_text(*tree->find("hasCursor")), "true");
    EXPECT_EQ(*pellix_core::json::to_text(*tree->find("hasKeys")), "true");
    const std::vector<std::int64_t> clicks = numbers(tree->find("clicks"));
    ASSERT_EQ(clicks.size(), planned.size()) << state;
    for (std::size_t index = 1; index < clicks.size(); ++index)
        EXPECT_NEAR(clicks[index] - clicks[0], pressed[index] - pressed[0], 50) << "click " << index;

    // One burst: a region from 400 ms before the first click to 1.8 s after the last.
    const std::int64_t duration = static_cast<std::int64_t>(*tree->find("recording")->find("durationMs")->as_unsigned());
    const std::string regions = app->call("auto_zoom_regions", fmt::format(R"({{"id":"{}","scale":2}})", status.recording_id->to_string()));
    EXPECT_EQ(regions, fmt::format(R"([{{"startMs":{},"endMs":{},"scale":2.0,"focus":{{"type":"cursor"}},"loupe":false}}])",
                           std::max<std::int64_t>(clicks[0] - 400, 0), std::min(clicks[2] + 1'800, duration)));
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
