/*
 * Feeds hand-built desktops and requests to plan_capture and desktop_windows_for and compares the
 * answers with fixed values. As the window and display listing is an argument, ids, origins and
 * expected sizes can be written down as plain numbers. A plan has optional parts (screen, video,
 * cursor target, system audio), and the tests check which parts are filled as well as what they
 * hold. Most tests walk a table of cases under SCOPED_TRACE, so a failure names its case; a failed
 * ASSERT leaves the whole test and skips the cases after it.
 */
#include "pellix_capture/session/capture_plan.hpp"

#include <string>

#include <gtest/gtest.h>

namespace pellix_capture::session {
namespace {

using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_encoder::writer::VideoSettings;
using targets::ContentDisplay;
using targets::ContentWindow;
using targets::Frame;
using targets::ShareableContent;

// Two displays side by side and one window, as the desktop listing gives them.
ShareableContent desktop()
{
    ShareableContent content;
    // The second display begins at x 1920, where the first ends. Areas are given relative to their
    // display, so a plan that forgot to add the display's origin would show up in the cases that
    // use display 12.
    content.displays = {ContentDisplay{11, Frame{0, 0, 1920, 1080}}, ContentDisplay{12, Frame{1920, 0, 1280, 720}}};
    ContentWindow window;
    window.id = 0x400001;
    window.title = "Editor";
    // Odd in both directions, so that the window case has something to round: 801 × 601 must
    // become a movie of 802 × 602.
    window.frame = Frame{100, 50, 801, 601};
    window.on_screen = true;
    content.windows = {window};
    content.main_display_id = 11;
    return content;
}

// Leaves every other field at its default; tests that need audio or a hidden cursor set it on the
// returned request.
RecordingRequest request_for(CaptureSource source)
{
    RecordingRequest request;
    request.source = std::move(source);
    return request;
}

TEST(PlanCapture, GrabsTheSourceAtTheMovieSize)
{
    struct Case {
        const char* name;
        CaptureSource source;
        stream::ScreenSource grabbed;
        VideoSettings video;
    };
    // Grabbed and movie sizes differ on purpose. Area 10,20 of display 12 starts at 1920 + 10 =
    // 1930 and 0 + 20 = 20; it is grabbed at 101 × 51 but written at 102 × 52. The clipped area
    // keeps 1920 − 1800 = 120 by 1080 − 1000 = 80, which is already even and stays as it is.
    const Case cases[] = {
        {"display", CaptureSource::Display{12}, stream::RootArea{1920, 0, 1280, 720}, {1280, 720, 30}},
        {"area of the second display, odd size", CaptureSource::Area{12, 10, 20, 101, 51},
            stream::RootArea{1930, 20, 101, 51}, {102, 52, 30}},
        {"area over the display's edge, clipped", CaptureSource::Area{11, 1800, 1000, 400, 300},
            stream::RootArea{1800, 1000, 120, 80}, {120, 80, 30}},
        {"window, odd size made even", CaptureSource::Window{0x400001}, stream::WindowContent{0x400001},
            {802, 602, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plan_capture(request_for(c.source), desktop(), 30);
        ASSERT_TRUE(plan) << plan.error().display();
        ASSERT_TRUE(plan->screen);
        EXPECT_EQ(plan->screen->source, c.grabbed);
        // The stream delivers pictures at the movie's even size, not at the size of the grabbed
        // area, so both halves of the plan must agree here.
        EXPECT_EQ(plan->screen->width, c.video.width);
        EXPECT_EQ(plan->screen->height, c.video.height);
        EXPECT_EQ(plan->video, c.video);
        // The request leaves hide_cursor alone: the pointer is drawn into the pictures, and there
        // is no target to record it against.
        EXPECT_TRUE(plan->screen->shows_cursor);
        EXPECT_FALSE(plan->cursor_target);
    }
}

TEST(PlanCapture, RefusesWhatCannotBeRecorded)
{
    struct Case {
        const char* name;
        ShareableContent content;
        CaptureSource source;
        std::string error;
    };
    // Each case brings its own content because the last one needs an empty desktop. The area off
    // the display starts at x 1280 on a display 1280 wide, one pixel past its last column, so
    // nothing is left to clip; an area that overlaps in part is accepted, as the test above shows.
    const Case cases[] = {
        {"unknown display", desktop(), CaptureSource::Display{99}, "not found: display 99"},
        {"area on an unknown display", desktop(), CaptureSource::Area{98, 0, 0, 10, 10}, "not found: display 98"},
        {"closed window", desktop(), CaptureSource::Window{7}, "not found: window 7 (was it closed?)"},
        {"device", desktop(), CaptureSource::Device{"iphone"},
            "invalid input: devices are not captured with the X server's screen capture"},
        {"area off the display", desktop(), CaptureSource::Area{12, 1280, 0, 50, 50},
            "invalid input: area is outside the display"},
        {"audio only without displays", ShareableContent{}, CaptureSource::None{}, "not found: no display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRequest request = request_for(c.source);
        // Makes the case without a source a real audio-only request. Its expected error shows that
        // even a recording without pictures needs a display in the listing.
        request.system_audio = true;
        auto plan = plan_capture(request, c.content, 30);
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().display(), c.error);
    }
}

TEST(PlanCapture, ClampsTheFrameRate)
{
    // Rates are held between 1 and 120: 0 becomes 1, 240 becomes 120, and 60 passes unchanged. The
    // u suffixes give all pairs one type, which the braced list needs.
    for (auto [asked, used] : {std::pair{0u, 1u}, std::pair{240u, 120u}, std::pair{60u, 60u}}) {
        SCOPED_TRACE(asked);
        auto plan = plan_capture(request_for(CaptureSource::Display{11}), desktop(), asked);
        ASSERT_TRUE(plan);
        // The stream and the video track must get the same clamped rate, not one of them the rate
        // asked for.
        EXPECT_EQ(plan->screen->fps, used);
        EXPECT_EQ(plan->video->fps, used);
    }
}

TEST(PlanCapture, HiddenCursorIsRecordedAgainstTheSource)
{
    struct Case {
        const char* name;
        CaptureSource source;
        CursorTarget target;
    };
    // Displays and areas are followed by a fixed rectangle in root coordinates, a window by its
    // id. The area's rectangle keeps the odd 101 × 51 that is grabbed, not the movie's rounded
    // size.
    const Case cases[] = {
        {"display", CaptureSource::Display{12}, CursorBounds{Frame{1920, 0, 1280, 720}}},
        {"area: the display's origin plus the area", CaptureSource::Area{12, 10, 20, 101, 51},
            CursorBounds{Frame{1930, 20, 101, 51}}},
        {"window", CaptureSource::Window{0x400001}, CursorWindow{0x400001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRequest request = request_for(c.source);
        request.hide_cursor = true;
        auto plan = plan_capture(request, desktop(), 30);
        ASSERT_TRUE(plan);
        EXPECT_FALSE(plan->screen->shows_cursor);
        EXPECT_EQ(plan->cursor_target, c.target);
    }
}

// Audio only needs no pictures: no screen stream and no video track, so nothing is grabbed at all.
TEST(PlanCapture, AudioOnlyHasNoPicturesAndMayTakeOneApp)
{
    RecordingRequest request = request_for(CaptureSource::None{});
    request.system_audio = true;
    request.microphone = true;
    request.audio_app = "us.zoom.xos";
    // Set although there is no picture, to show that it then has no effect: no cursor target may
    // come out of it.
    request.hide_cursor = true;
    auto plan = plan_capture(request, desktop(), 60);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->screen);
    EXPECT_FALSE(plan->video);
    EXPECT_FALSE(plan->cursor_target);
    ASSERT_TRUE(plan->audio.system_audio);
    // Checked first because std::get throws when the variant holds another alternative.
    ASSERT_TRUE(std::holds_alternative<stream::OneApp>(*plan->audio.system_audio));
    EXPECT_EQ(std::get<stream::OneApp>(*plan->audio.system_audio).bundle_id, "us.zoom.xos");
    EXPECT_TRUE(plan->audio.microphone);

    // With a picture, the audio app does not narrow system audio.
    RecordingRequest display_request = request;
    // Only the source changes, and audio_app stays set, so a different audio choice can only come
    // from the picture.
    display_request.source = CaptureSource::Display{11};
    auto display_plan = plan_capture(display_request, desktop(), 60);
    ASSERT_TRUE(display_plan);
    EXPECT_TRUE(std::holds_alternative<stream::AllApps>(*display_plan->audio.system_audio));
}

TEST(DesktopWindows, AreListedOnlyToHideTheIconsOfADisplayOrArea)
{
    struct Case {
        const char* name;
        CaptureSource source;
        bool hide_icons;
        targets::DesktopWindows expected;
    };
    // The ids need not exist on any desktop, since desktop_windows_for sees the request alone.
    // Both conditions must hold for Include: icons to hide, and a source that shows the desktop
    // behind the windows.
    const Case cases[] = {
        {"display hiding icons", CaptureSource::Display{1}, true, targets::DesktopWindows::Include},
        {"area hiding icons", CaptureSource::Area{1, 0, 0, 10, 10}, true, targets::DesktopWindows::Include},
        {"display showing icons", CaptureSource::Display{1}, false, targets::DesktopWindows::Exclude},
        {"window: no effect", CaptureSource::Window{5}, true, targets::DesktopWindows::Exclude},
        {"audio only: no effect", CaptureSource::None{}, true, targets::DesktopWindows::Exclude},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRequest request = request_for(c.source);
        request.hide_desktop_icons = c.hide_icons;
        EXPECT_EQ(desktop_windows_for(request), c.expected);
    }
}

} // namespace
} // namespace pellix_capture::session
