/*
 * Checks how a recording gets its title, using two tables of inputs and expected texts. The first
 * builds a request for each row and passes it to recording_title with one fixed time, so the dated
 * defaults can be compared as whole strings whatever the clock says. The second calls
 * call_app_name directly, covering the names that appear in front of "call" in the first table's
 * defaults.
 */
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/recording_title.hpp"

namespace pellix_desktop_lib::flow {
namespace {

using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;

// 4 March 2025, 09:07:41 local time.
std::tm morning()
{
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 mean March 2025. The expected
    // titles end at the minute, so the 41 seconds must not show up in them.
    std::tm time{};
    time.tm_year = 125;
    time.tm_mon = 2;
    time.tm_mday = 4;
    time.tm_hour = 9;
    time.tm_min = 7;
    time.tm_sec = 41;
    return time;
}

// A missing title and an empty one stay distinct here, so the table can show that both lead to the
// default.
RecordingRequest request_of(
    CaptureSource source, std::optional<std::string> title, std::optional<std::string> audio_app = std::nullopt)
{
    RecordingRequest request;
    request.source = std::move(source);
    request.title = std::move(title);
    request.audio_app = std::move(audio_app);
    return request;
}

TEST(RecordingTitle, GivenTitleOrDefaultByWhatIsRecorded)
{
    struct Case {
        const char* name;
        RecordingRequest request;
        std::string expected;
    };
    // request_of takes its source by value, so each row moves from its own copy and these two can
    // be shared.
    const CaptureSource display = CaptureSource::Display{1};
    const CaptureSource audio_only = CaptureSource::None{};
    const std::vector<Case> cases{
        // A title that shows something is kept exactly, blanks included.
        {"plain", request_of(display, "Demo"), "Demo"},
        {"blanks kept around a word", request_of(display, "  Demo  "), "  Demo  "},
        {"zero-width space is not white space", request_of(display, "\u200b"), "\u200b"},
        {"call title given", request_of(audio_only, "Standup", "us.zoom.xos"), "Standup"},
        // Only white space, or none: a default from the date.
        {"no title", request_of(display, std::nullopt), "Recording 2025-03-04 at 09.07"},
        {"empty", request_of(display, ""), "Recording 2025-03-04 at 09.07"},
        {"spaces only", request_of(display, "   "), "Recording 2025-03-04 at 09.07"},
        {"tabs, line feed, no-break and ideographic spaces", request_of(display, "\t\n\u00a0\u3000"),
            "Recording 2025-03-04 at 09.07"},
        {"window", request_of(CaptureSource::Window{7}, std::nullopt), "Recording 2025-03-04 at 09.07"},
        {"area", request_of(CaptureSource::Area{1, 0, 0, 10, 10}, std::nullopt), "Recording 2025-03-04 at 09.07"},
        {"device", request_of(CaptureSource::Device{"phone"}, std::nullopt), "Recording 2025-03-04 at 09.07"},
        {"audio only", request_of(audio_only, std::nullopt), "Call 2025-03-04 at 09.07"},
        {"audio only, spaces", request_of(audio_only, " "), "Call 2025-03-04 at 09.07"},
        {"unknown call app", request_of(audio_only, std::nullopt, "com.hnc.Discord"),
            "Discord call 2025-03-04 at 09.07"},
        {"known call app", request_of(audio_only, std::nullopt, "com.microsoft.teams2"),
            "Teams call 2025-03-04 at 09.07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recording_title(c.request, morning()), c.expected);
    }
}

// An identifier outside the known ones yields the text after its last dot: "com.hnc.Discord" gives
// "Discord", "discord" has no dot and comes back whole, and "trailing." leaves nothing.
TEST(RecordingTitle, CallAppNames)
{
    struct Case {
        const char* bundle_id;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"com.apple.FaceTime", "FaceTime"},
        {"com.tinyspeck.slackmacgap", "Slack"},
        {"us.zoom.xos", "Zoom"},
        {"com.microsoft.teams2", "Teams"},
        // Matched exactly: another case is another app.
        {"us.zoom.XOS", "XOS"},
        {"com.hnc.Discord", "Discord"},
        {"discord", "discord"},
        {"trailing.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle_id);
        EXPECT_EQ(call_app_name(c.bundle_id), c.expected);
    }
}

} // namespace
} // namespace pellix_desktop_lib::flow
