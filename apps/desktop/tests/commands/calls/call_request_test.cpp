// What record_call asks to record, built from the call, the settings and the displays with a
// fixed clock.

#include "commands/calls/call_request.hpp"

#include <gtest/gtest.h>

namespace pellix_desktop_lib::commands::calls {
namespace {

using pellix_core::config::CaptureDefaults;
using pellix_core::domain::recording::CaptureSource;
using pellix_integrations::service::CallApp;

// tm counts years from 1900 and months from 0, so these values are 2026-03-05 at 09:07, the time
// in the expected titles.
std::tm fixed_time()
{
    std::tm at{};
    at.tm_year = 2026 - 1900;
    at.tm_mon = 2;
    at.tm_mday = 5;
    at.tm_hour = 9;
    at.tm_min = 7;
    return at;
}

// The displays differ only in id, name and the main mark, so size and position can't influence the
// choice.
DisplayInfo display(std::uint32_t id, bool is_main)
{
    return DisplayInfo{id, is_main ? "Main display" : "Display", 0, 0, 1280, 720, is_main};
}

TEST(CallRequest, TitleNamesTheAppInTheCallElseCall)
{
    // Zoom comes second, so taking the first call instead of the matching one would give a Slack
    // title.
    const std::vector<CallApp> calls{{"Slack", "com.tinyspeck.slackmacgap"}, {"Zoom", "us.zoom.xos"}};
    struct Case {
        const char* bundle_id;
        const char* title;
    };
    const Case cases[] = {
        {"us.zoom.xos", "Zoom call 2026-03-05 at 09.07"},
        {"com.tinyspeck.slackmacgap", "Slack call 2026-03-05 at 09.07"},
        // Matched exactly: neither a prefix nor another case is the same app.
        {"us.zoom", "Call call 2026-03-05 at 09.07"},
        {"US.ZOOM.XOS", "Call call 2026-03-05 at 09.07"},
        {"", "Call call 2026-03-05 at 09.07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle_id);
        EXPECT_EQ(call_title(name_in_calls(calls, c.bundle_id), fixed_time()), c.title);
    }
    // With no calls at all the fallback name is the same.
    EXPECT_EQ(name_in_calls({}, "us.zoom.xos"), "Call");
}

// The main display wins over list order: id 2 is chosen from 1 and 2. Without a main one it is the
// first, and an empty list gives no display.
TEST(CallRequest, TheMainDisplayElseTheFirst)
{
    struct Case {
        const char* name;
        std::vector<DisplayInfo> displays;
        std::optional<std::uint32_t> chosen;
    };
    const Case cases[] = {
        {"the main one second", {display(1, false), display(2, true)}, 2},
        {"none main", {display(1, false), display(3, false)}, 1},
        {"no display", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = call_display(c.displays);
        // Asserted first, so the expected id is only read when there is one.
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
        if (chosen) {
            EXPECT_EQ(chosen->id, *c.chosen);
        }
    }
}

TEST(CallRequest, AudioAndScreenRequestsMemberByMember)
{
    // Audio, camera and shortcuts are set against what a call records: both sounds are switched
    // off here yet requested, while the camera and shortcuts set here must not reach the request.
    CaptureDefaults capture;
    capture.hide_cursor = true;
    capture.hide_desktop_icons = false;
    capture.camera = "pellix-test-camera";
    capture.record_shortcuts = true;
    capture.record_system_audio = false;
    capture.record_microphone = false;

    RecordingRequest audio;
    audio.source = CaptureSource::None{};
    audio.system_audio = true;
    audio.microphone = true;
    audio.title = "Zoom call";
    audio.hide_cursor = false;
    audio.hide_desktop_icons = false;
    // A copy, so both requests agree on sound and title; only source and cursor change.
    RecordingRequest screen = audio;
    screen.source = CaptureSource::Display{7};
    screen.hide_cursor = true;

    // Display 7 is passed here too, but an audio request must not use it.
    EXPECT_EQ(call_request(CallRecordingMode::Audio, display(7, true), "Zoom call", capture), audio);
    EXPECT_EQ(call_request(CallRecordingMode::Screen, display(7, true), "Zoom call", capture), screen);
    // Both settings are reversed for a second round, so a fixed value or the two mixed up would
    // fail in one of them.
    capture.hide_cursor = false;
    capture.hide_desktop_icons = true;
    screen.hide_cursor = false;
    screen.hide_desktop_icons = true;
    EXPECT_EQ(call_request(CallRecordingMode::Screen, display(7, true), "Zoom call", capture), screen);
}

} // namespace
} // namespace pellix_desktop_lib::commands::calls
