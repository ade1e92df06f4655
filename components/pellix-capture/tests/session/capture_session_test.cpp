// Recordings of the shared test X server through start_session, finished as the recorder
// finishes them, and read back with ffprobe and ffmpeg as any other program reads them.

#include "pellix_capture/session/capture_session.hpp"
#include "session/finish_session.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pellix_core/log/log.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "pellix_testing/test_window.hpp"
#include "support/pulse/test_audio.hpp"

namespace pellix_capture::session {
namespace {

using namespace std::chrono_literals;
using pellix_core::Result;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::time::host_time_ns;
using pellix_encoder::writer::WrittenTracks;
using pellix_testing::ScratchFolder;
using pellix_testing::TestWindow;

// The shared test server's screen: one monitor of 1920 × 1080.
constexpr std::uint32_t screen_width = 1920;
constexpr std::uint32_t screen_height = 1080;

// The cursor is shown unless a test asks otherwise; audio stays at the request's defaults.
RecordingRequest request_for(CaptureSource source, bool hide_cursor = false)
{
    RecordingRequest request;
    request.source = std::move(source);
    request.hide_cursor = hide_cursor;
    return request;
}

// The first display of the shared server, as the desktop listing names it.
std::uint32_t first_display_id()
{
    auto content = targets::list_shareable_content(targets::DesktopWindows::Exclude);
    if (!content || content->displays.empty()) {
        // ASSERT macros return without a value and cannot be used in this function, so the failure
        // is recorded and 0 handed back. The calling test goes on running with that id.
        ADD_FAILURE() << "no display listed" << (content ? "" : ": " + content.error().display());
        return 0;
    }
    return content->displays.front().id;
}

using testing::finish;

// Sizes are in pixels and the duration in seconds.
struct VideoStream {
    int width = 0;
    int height = 0;
    double duration = 0;
};

// Gives nothing both when ffprobe yields no report and when the movie has no video stream, so
// callers assert the result before they read it.
std::optional<VideoStream> video_of(const std::filesystem::path& movie)
{
    const nlohmann::json report = pellix_testing::ffprobe(movie);
    if (report.is_null())
        return std::nullopt;
    for (const auto& stream : report["streams"]) {
        if (stream.value("codec_type", "") != "video")
            continue;
        // ffprobe reports sizes as numbers but durations as text, hence the conversion. The
        // duration is that of the whole file, not of the video stream alone.
        return VideoStream{stream.value("width", 0), stream.value("height", 0),
            std::stod(report["format"].value("duration", "0"))};
    }
    return std::nullopt;
}

// One frame at `seconds`, as 8-bit R,G,B rows.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;

    // Gives the pixel as 0xRRGGBB. The point must lie inside the picture and rgb must be filled,
    // which is why callers assert that it is not empty first.
    std::uint32_t at(int x, int y) const
    {
        // Rows follow each other without padding, three bytes to a pixel: in a 320 wide picture,
        // pixel 160,120 starts at byte (120 × 320 + 160) × 3 = 115680.
        const std::size_t index = (static_cast<std::size_t>(y) * width + x) * 3;
        // Each char goes through uint8_t first. Where char is signed, 0x80 would otherwise widen
        // to 0xFFFFFF80 and overwrite the other channels.
        return std::uint32_t(std::uint8_t(rgb[index])) << 16 | std::uint32_t(std::uint8_t(rgb[index + 1])) << 8 |
            std::uint8_t(rgb[index + 2]);
    }
};

// Lets ffmpeg seek to the time, decode one frame and write it raw to its standard output. Raw
// video carries no header, so the caller must pass the movie's real size; a wrong one is caught
// only by the byte count below.
Picture frame_at(const std::filesystem::path& movie, double seconds, int width, int height)
{
    auto decoded = pellix_testing::run_program({"ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i",
        movie.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
    // For 320 × 240 that is 230400 bytes. These checks do not stop the test, as the function has
    // to return a picture, so it may come back empty.
    EXPECT_EQ(decoded.output.size(), static_cast<std::size_t>(width) * height * 3);
    return Picture{width, height, std::move(decoded.output)};
}

// Within what H.264 4:2:0 leaves of a flat colour.
bool near_colour(std::uint32_t actual, std::uint32_t expected, int tolerance = 12)
{
    // Compares red, green and blue one by one, so that an error in one channel cannot be made up
    // for by another. With the default tolerance, an expected 0x80 (128) accepts 116 to 140.
    for (int shift : {16, 8, 0}) {
        // Both sides become int before the subtraction; unsigned values would wrap around when the
        // actual channel is the darker one.
        const int difference = int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance)
            return false;
    }
    return true;
}

// Takes root coordinates. A failed ASSERT in here returns from this helper only, and the test that
// called it continues.
void move_pointer(int x, int y)
{
    auto moved = pellix_testing::run_program({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    ASSERT_EQ(moved.exit_code, 0) << moved.errors;
}

class CaptureSessionTest : public ::testing::Test {
protected:
    void SetUp() override { pellix_testing::require_display(); }

    std::filesystem::path movie() const { return m_bundle / "recording.mov"; }

    // The fixture is built anew for each test, so each has its own folder. Tests that make several
    // recordings in a loop use a ScratchFolder per round instead, to keep one movie from meeting
    // the next.
    ScratchFolder m_bundle;
};

TEST_F(CaptureSessionTest, DisplayRecordingHasTheDisplaysSizeAndItsLength)
{
    const std::uint32_t display = first_display_id();
    // The 15 is the frame rate. The empty last argument means that nobody listens for a stream
    // that stops by itself.
    auto session = start_session(request_for(CaptureSource::Display{display}), m_bundle.path(), 15, nullptr, {});
    ASSERT_TRUE(session) << session.error().display();
    std::this_thread::sleep_for(3s);
    // finish takes the stop time before it stops the session, so the time spent shutting the
    // streams down does not lengthen the movie.
    auto finished = finish(*session);
    ASSERT_TRUE(finished) << finished.error().display();
    EXPECT_TRUE(finished->screen);

    auto video = video_of(movie());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, int(screen_width));
    EXPECT_EQ(video->height, int(screen_height));
    // The 0.2 s allowed are three frames at 15 per second.
    EXPECT_NEAR(video->duration, 3.0, 0.2);
    // The pointer is drawn into the pictures, never written apart.
    EXPECT_FALSE(std::filesystem::exists(m_bundle / "cursor.jsonl"));
}

TEST_F(CaptureSessionTest, OddAreaIsRecordedAtTheNextEvenSize)
{
    const std::uint32_t display = first_display_id();
    auto session = start_session(
        request_for(CaptureSource::Area{display, 200, 100, 101, 51}), m_bundle.path(), 15, nullptr, {});
    ASSERT_TRUE(session) << session.error().display();
    std::this_thread::sleep_for(1s);
    auto finished = finish(*session);
    ASSERT_TRUE(finished) << finished.error().display();

    auto video = video_of(movie());
    ASSERT_TRUE(video);
    // 101 × 51 is odd both ways, and each side grows by one pixel; rounding down would give 100 ×
    // 50.
    EXPECT_EQ(video->width, 102);
    EXPECT_EQ(video->height, 52);
}

// The window belongs to another process and is read through Composite: what it shows reaches the
// movie, a change of colour included, whatever other tests' windows lie over it.
TEST_F(CaptureSessionTest, WindowRecordingShowsTheWindowsChange)
{
    auto window = TestWindow::start(320, 240, "Pellix colour window");
    ASSERT_TRUE(window) << window.error();
    // The cursor is hidden so that a pointer resting on the window cannot cover the pixels sampled
    // below.
    auto session = start_session(request_for(CaptureSource::Window{window->id()}, true), m_bundle.path(), 15, nullptr, {});
    ASSERT_TRUE(session) << session.error().display();
    // The colour changes about 1.2 s into a movie of about 2.4 s. The frames read at 0.4 s and 2.0
    // s lie well to either side of the change, which leaves room for a slow start or a late
    // repaint; keep that distance when changing the times.
    std::this_thread::sleep_for(1200ms);
    auto changed = window->set_colour(0x20C040);
    ASSERT_TRUE(changed) << changed.error();
    std::this_thread::sleep_for(1200ms);
    auto finished = finish(*session);
    ASSERT_TRUE(finished) << finished.error().display();

    auto video = video_of(movie());
    ASSERT_TRUE(video);
    ASSERT_EQ(video->width, 320);
    ASSERT_EQ(video->height, 240);
    const Picture early = frame_at(movie(), 0.4, 320, 240);
    const Picture late = frame_at(movie(), 2.0, 320, 240);
    ASSERT_FALSE(early.rgb.empty());
    ASSERT_FALSE(late.rgb.empty());
    EXPECT_TRUE(near_colour(early.at(160, 120), 0x808080)) << std::hex << early.at(160, 120);
    EXPECT_TRUE(near_colour(late.at(160, 120), 0x20C040)) << std::hex << late.at(160, 120);
    // A second point near the corner shows that the new colour fills the window and not just its
    // middle.
    EXPECT_TRUE(near_colour(late.at(5, 5), 0x20C040)) << std::hex << late.at(5, 5);
}

// The pointer over a flat grey window: drawn into the frames unless the cursor is hidden (then it
// is left to the separate pointer recording, which is not written here).
TEST_F(CaptureSessionTest, PointerIsDrawnInUnlessTheCursorIsHidden)
{
    // Both rounds differ in the cursor setting alone, each with a window and a folder of its own.
    for (const bool hide_cursor : {false, true}) {
        SCOPED_TRACE(hide_cursor ? "cursor hidden" : "cursor shown");
        ScratchFolder bundle;
        auto window = TestWindow::start(320, 240, "Pellix pointer window");
        ASSERT_TRUE(window) << window.error();
        // Without a window manager the window sits at the root's origin, so window and root
        // coordinates agree.
        move_pointer(160, 120);
        auto session = start_session(
            request_for(CaptureSource::Window{window->id()}, hide_cursor), bundle.path(), 15, nullptr, {});
        ASSERT_TRUE(session) << session.error().display();
        // A hidden cursor must leave a target for recording it separately; a drawn one must leave
        // none.
        EXPECT_EQ(session->cursor_target().has_value(), hide_cursor);
        std::this_thread::sleep_for(1s);
        auto finished = finish(*session);
        ASSERT_TRUE(finished) << finished.error().display();

        const Picture picture = frame_at(bundle / "recording.mov", 0.5, 320, 240);
        ASSERT_FALSE(picture.rgb.empty());
        int marked = 0;
        // Looks at the 40 × 40 pixels around the pointer's place at 160,120 and counts those that
        // are not the window's grey. The tolerance is twice the default, so that traces of
        // compression are not counted as pointer.
        for (int y = 100; y < 140; ++y)
            for (int x = 140; x < 180; ++x)
                marked += near_colour(picture.at(x, y), 0x808080, 24) ? 0 : 1;
        // Hidden means not a single marked pixel. Shown asks for more than 20 of the 1600, which
        // does not depend on the exact shape of the pointer.
        if (hide_cursor)
            EXPECT_EQ(marked, 0);
        else
            EXPECT_GT(marked, 20);
        EXPECT_FALSE(std::filesystem::exists(bundle / "cursor.jsonl"));
    }
}

// Collects the stream-stop reports the recorder would get.
struct StopReports {
    // Guards texts: the report arrives while the test's own thread is sleeping or counting, so it
    // is added from another thread.
    std::mutex mutex;
    std::vector<std::string> texts;

    // The callback holds a pointer to this object, which must therefore outlive the session. The
    // test declares its reports before the session, so they are destroyed after it.
    pipeline::StreamStopFn callback()
    {
        return [this](std::string text) {
            std::lock_guard guard(mutex);
            texts.push_back(std::move(text));
        };
    }
    std::size_t count()
    {
        std::lock_guard guard(mutex);
        return texts.size();
    }
};

TEST_F(CaptureSessionTest, ClosedWindowEndsTheStreamOnceAndKeepsTheFramesBefore)
{
    auto log = std::make_shared<pellix_core::log::CaptureSink>();
    // Installed before the session starts, so that the warning about the stopped stream is caught
    // in log.
    pellix_core::log::ScopedSink logged(log);
    StopReports reports;
    auto window = TestWindow::start(320, 240, "Pellix closing window");
    ASSERT_TRUE(window) << window.error();
    // Kept from before the window is closed, as the expected report names it.
    const std::uint32_t id = window->id();
    auto session = start_session(request_for(CaptureSource::Window{id}), m_bundle.path(), 15, nullptr, reports.callback());
    ASSERT_TRUE(session) << session.error().display();
    std::this_thread::sleep_for(1500ms);
    window->close();
    // Waits for the report instead of a fixed time: the loop ends at the first one, or after 5 s
    // if none comes.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (reports.count() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // The loop above stops at the first report. This extra wait gives a wrong second one time to
    // arrive before the count is checked.
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(reports.count(), 1u);
    EXPECT_EQ(reports.texts.front(), "window " + std::to_string(id) + " was closed");

    // The stream has already ended by itself, yet stopping the session must still succeed and the
    // writer must still hold the frames from before.
    auto finished = finish(*session);
    ASSERT_TRUE(finished) << finished.error().display();
    auto video = video_of(movie());
    ASSERT_TRUE(video);
    // The window was open for about 1.5 s of recording; more than 1 s of it must have survived.
    EXPECT_GT(video->duration, 1.0);

    // The same event must also reach the log exactly once, as a warning with the text that the
    // callback got. Records with other messages are passed over.
    int warnings = 0;
    for (const auto& record : log->records()) {
        if (record.message != "capture stream stopped unexpectedly")
            continue;
        ++warnings;
        EXPECT_EQ(record.target, "pellix_capture::pipeline");
        EXPECT_EQ(record.level, pellix_core::log::Level::Warn);
        EXPECT_EQ(record.field("message"), reports.texts.front());
    }
    EXPECT_EQ(warnings, 1);
}

// The audio of a recording comes from the audio server into the same movie: a track for system
// audio and one for the microphone, after the video, and audio only needs no pictures at all.
TEST_F(CaptureSessionTest, AudioTracksFollowTheRequest)
{
    pellix_testing::require_audio_server();
    const std::uint32_t display = first_display_id();
    struct Case {
        const char* name;
        CaptureSource source;
        // The movie's streams in file order. Whether pictures are expected is read from the first
        // entry, so video has to come first.
        std::vector<std::string> codec_types;
    };
    const Case cases[] = {
        {"area with system audio and microphone", CaptureSource::Area{display, 0, 0, 64, 64},
            {"video", "audio", "audio"}},
        {"audio only", CaptureSource::None{}, {"audio", "audio"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder bundle;
        // Something plays, so that the output's monitor has audio to give.
        pellix_platform::pulse::testing::TonePlayer tone({});
        // Recording starts only once the audio server lists the player's stream; otherwise the
        // monitor might have nothing to give yet.
        ASSERT_TRUE(pellix_platform::pulse::testing::wait_for_sink_input(tone.pid(), 5s));
        RecordingRequest request = request_for(c.source);
        request.system_audio = true;
        request.microphone = true;
        auto session = start_session(request, bundle.path(), 15, nullptr, {});
        ASSERT_TRUE(session) << session.error().display();
        // The output's monitor hands its audio over late (more than a second on the test server),
        // and audio from before the movie's start is left out: long enough for both tracks.
        std::this_thread::sleep_for(4000ms);
        auto finished = finish(*session);
        ASSERT_TRUE(finished) << finished.error().display();
        EXPECT_EQ(finished->screen, c.codec_types.front() == "video");
        EXPECT_TRUE(finished->system_audio);
        EXPECT_TRUE(finished->microphone);

        const nlohmann::json report = pellix_testing::ffprobe(bundle / "recording.mov");
        ASSERT_FALSE(report.is_null());
        std::vector<std::string> codec_types;
        for (const auto& stream : report["streams"])
            codec_types.push_back(stream.value("codec_type", ""));
        // Comparing the whole list checks number and order together: an extra track fails as
        // surely as a missing one.
        EXPECT_EQ(codec_types, c.codec_types);
    }
}

TEST_F(CaptureSessionTest, RefusesSourcesThatCannotBeRecorded)
{
    struct Case {
        const char* name;
        CaptureSource source;
        std::string error;
    };
    // Messages print ids in decimal: 0x7FFFFF0 is 134217712. The area starts at x 5000, far beyond
    // the 1920 pixels of the only monitor, so no part of it can be kept.
    const Case cases[] = {
        {"window that does not exist", CaptureSource::Window{0x7FFFFF0}, "not found: window 134217712 (was it closed?)"},
        {"display that does not exist", CaptureSource::Display{7}, "not found: display 7"},
        {"device", CaptureSource::Device{"phone"}, "invalid input: devices are not captured with the X server's screen capture"},
        {"area off the display", CaptureSource::Area{first_display_id(), 5000, 0, 10, 10},
            "invalid input: area is outside the display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = start_session(request_for(c.source), m_bundle.path(), 30, nullptr, {});
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().display(), c.error);
        // A refused request must leave no movie behind. All cases share the fixture's folder, so a
        // file left by one would also fail the cases after it.
        EXPECT_FALSE(std::filesystem::exists(movie()));
    }
}

} // namespace
} // namespace pellix_capture::session
