// The export service with the real media module, library and render service, on small recordings
// the ffmpeg command line makes.

// The module's header first; see there.
#include "pellix_macos_bridge/module_header.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "export_events.hpp"
#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/transcript.hpp"
#include "pellix_export/service/export_service.hpp"
#include "pellix_macos_bridge/ffi.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/fixture_bundle.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"

namespace pellix_export::service {
namespace {

using namespace std::chrono_literals;
using pellix_core::domain::exporting::ExportResolution;
using pellix_core::domain::exporting::ExportSettings;
using pellix_core::domain::transcript::CaptionTrack;
using testing::described;
using testing::ExportEvents;

namespace editor = pellix_core::domain::editor;
namespace app_event = pellix_core::events::app_event;

// Sorts the names because directory iteration has no fixed order and callers compare with literal
// lists. The error_code overload makes a folder that cannot be opened give an empty list instead
// of throwing.
std::vector<std::string> folder_names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets only the length. The names the tests expect start with "Demo", which comes from the
// fixture's own defaults.
pellix_testing::FixtureRecording demo(std::uint32_t duration_ms)
{
    pellix_testing::FixtureRecording recording;
    recording.duration_ms = duration_ms;
    return recording;
}

// Each test gets a fresh bundle and a running service that writes to an export folder inside the
// bundle's data folder. A test puts its movies, captions and project into the bundle first and
// queues the export afterwards.
class ExportedRecording : public ::testing::Test {
protected:
    // The default of 3050 ms leaves a little material past 3000 ms, where the edits of the short
    // tests end.
    explicit ExportedRecording(std::uint32_t duration_ms = 3050)
        : m_bundle(demo(duration_ms))
    {
    }

    // Done here and not in the constructor because a fatal assertion returns from its function,
    // which a constructor does not allow. When one fails here, the test body is skipped.
    void SetUp() override
    {
        ASSERT_TRUE(m_bundle.ready());
        const auto api = pellix_macos_bridge::ffi::BridgeApi::linked();
        auto renderer = pellix_render::service::RenderService::create(m_bundle.library(), api);
        auto started = ExportService::start(m_bundle.library(), renderer, m_events, api, m_exports);
        ASSERT_TRUE(started) << started.error().display();
        m_service.emplace(std::move(*started));
    }

    static ExportSettings small_mp4()
    {
        // At 30 fps frame i shows time i / 30, which the picture checks rely on. With caption
        // files off, an export adds only the movie to the folder.
        ExportSettings settings;
        settings.fps = 30;
        settings.resolution = ExportResolution::P720;
        settings.caption_files = false;
        return settings;
    }

    // Queues one export and blocks until its outcome or 120 s. The result holds the progress
    // events and, last, the outcome, so callers read back() for the result and must check for an
    // empty list first.
    std::vector<pellix_core::events::AppEvent> exported(const ExportSettings& settings)
    {
        const auto queued = m_service->export_recording(ExportRequest{m_exports, settings, {}, m_bundle.id()});
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. The error is read only when the check fails, because the streamed
        // message is evaluated only then.
        EXPECT_TRUE(queued) << queued.error().display();
        return m_events_seen.until_outcome(120s);
    }

    // Puts the project into the bundle as its editor.json. Call it before the export is queued.
    void store(const editor::EditorProject& project) const
    {
        m_bundle.write("editor.json", *project.serialize(pellix_core::json::Layout::Pretty));
    }

    // A plain look: the screen fills the whole picture.
    static editor::EditorProject plain_project(std::vector<editor::ClipSegment> segments)
    {
        // Without padding, rounding or shadow, a point of the screen movie lands at the same
        // relative place in the exported picture, so tests can sample fixed positions.
        editor::EditorProject project;
        project.style.padding = 0;
        project.style.corner_radius = 0;
        project.style.shadow = 0;
        project.segments = std::move(segments);
        return project;
    }

    // The order of these members matters: m_exports is built from m_bundle and m_events_seen from
    // m_events. The service is last, so it is destroyed first, while the events and the bundle it
    // was started with still exist.
    pellix_testing::FixtureBundle m_bundle;
    std::filesystem::path m_exports = m_bundle.data_folder() / "Movies" / "Exports";
    pellix_core::events::EventSender m_events = pellix_core::events::EventSender::create();
    ExportEvents m_events_seen{m_events};
    // Empty until SetUp has started the service, so that a failed start can be reported as a test
    // failure.
    std::optional<ExportService> m_service;
};

TEST_F(ExportedRecording, TheVideoAndItsCaptionFilesOnTheEditedTimeline)
{
    ASSERT_EQ(m_bundle.make_screen_movie(), "");
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=30:d=3", "-c:v", "libx264",
                  "-pix_fmt", "yuv420p", m_bundle.file("webcam.mov").string()}),
        "");
    m_bundle.write("cursor.jsonl", "{\"t\":0,\"x\":0.10000,\"y\":0.20000,\"b\":0,\"c\":\"arrow\"}\n"
                                   "{\"t\":2500,\"x\":0.50000,\"y\":0.50000,\"b\":1,\"c\":\"pointer\"}\n");
    // Cue times count on the recording, not on the edited timeline. With 1000 to 2000 ms cut, the
    // second English cue moves from 2100–2900 to 1100–1900 ms.
    const CaptionTrack english{"en", false, {{100, 800, {}, "Hello there"}, {2100, 2900, {}, "Second line"}}};
    // The second German cue, 1200 to 1800 ms, lies wholly inside the cut, so the exported file
    // must hold the first cue alone.
    const CaptionTrack german{"de", true, {{100, 800, {}, "Hallo"}, {1200, 1800, {}, "Weggeschnitten"}}};
    ASSERT_TRUE(pellix_transcribe::captions::write_caption_files(m_bundle.bundle(), english));
    ASSERT_TRUE(pellix_transcribe::captions::write_caption_files(m_bundle.bundle(), german));
    // One second cut out of the middle.
    store(plain_project({{0, 1000, 1}, {2000, 3000, 1}}));

    ExportSettings settings = small_mp4();
    settings.caption_files = true;
    auto events = exported(settings);
    ASSERT_FALSE(events.empty());
    // A failed export also ends the list, so the type of the last event tells success from
    // failure, and the message then prints what came instead.
    const auto* finished = std::get_if<app_event::ExportFinished>(&events.back());
    ASSERT_NE(finished, nullptr) << described(events).back();
    EXPECT_EQ(finished->path, (m_exports / "Demo.mp4").string());
    EXPECT_EQ(described(events).front(), "progress 0");
    EXPECT_EQ(folder_names(m_exports), (std::vector<std::string>{"Demo.de.srt", "Demo.en.srt", "Demo.mp4"}));
    EXPECT_EQ(pellix_testing::file_content(m_exports / "Demo.en.srt"),
        "1\n00:00:00,100 --> 00:00:00,800\nHello there\n\n2\n00:00:01,100 --> 00:00:01,900\nSecond line\n");
    EXPECT_EQ(pellix_testing::file_content(m_exports / "Demo.de.srt"), "1\n00:00:00,100 --> 00:00:00,800\nHallo\n");

    const auto probe = pellix_testing::ffprobe(m_exports / "Demo.mp4");
    ASSERT_FALSE(probe.is_null());
    // Two kept segments of 1000 ms make 2 s; the tolerance of 0.1 s is three frames at 30 fps.
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 2.0, 0.1);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");

    // The same recording again takes the next name, and so do its caption files.
    events = exported(settings);
    // Demo.mp4 still lies in the folder from the first export, which is what forces the new name.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(described(events).back(), "finished " + (m_exports / "Demo 2.mp4").string());
    EXPECT_TRUE(std::filesystem::exists(m_exports / "Demo 2.en.srt"));
    EXPECT_TRUE(std::filesystem::exists(m_exports / "Demo 2.de.srt"));

    // Captions never transcribed into French cannot be drawn.
    const std::filesystem::path other = m_bundle.data_folder() / "Other" / "Exports";
    // Queueing still succeeds with this language; the refusal arrives later as the outcome event.
    // The separate folder shows that no file is left behind, and folder_names gives an empty list
    // whether or not the folder was ever created.
    settings.burn_in_captions = "fr";
    ASSERT_TRUE(m_service->export_recording(ExportRequest{other, settings, {}, m_bundle.id()}));
    EXPECT_EQ(described(m_events_seen.until_outcome(120s)).back(),
        "failed not found: fr captions; transcribe the recording first");
    EXPECT_TRUE(folder_names(other).empty());
}

TEST_F(ExportedRecording, MidZoomTheFrameShowsWhereThePlanZooms)
{
    // The left half of the screen dark, the right half bright.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i",
                  "nullsrc=s=320x180:r=30:d=3.05,geq=lum='if(lt(X,W/2),30,220)':cb=128:cr=128", "-c:v", "libx264",
                  "-pix_fmt", "yuv420p", m_bundle.file("recording.mov").string()}),
        "");
    // The zoom runs from 500 to 2500 ms. At scale 2 half of the width is visible, and centred on
    // 0.75 that is 0.5 to 1.0, exactly the bright half.
    editor::EditorProject project = plain_project({{0, 3000, 1}});
    project.zoom.regions = {editor::ZoomRegion{
        .start_ms = 500, .end_ms = 2500, .scale = 2, .focus = editor::zoom_focus::Point{0.75, 0.5}, .loupe = false}};
    store(project);

    const auto events = exported(small_mp4());
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(std::holds_alternative<app_event::ExportFinished>(events.back())) << described(events).back();
    // The first picture averages both halves, (30 + 220) / 2 = 125. The size check below comes
    // first because picture 45 is read by index.
    const auto pictures = pellix_testing::picture_brightness(m_exports / "Demo.mp4", 0);
    ASSERT_GE(pictures.size(), 80u);
    // Before the zoom both halves show; fully zoomed, only the bright half.
    EXPECT_NEAR(pictures.front().luma, 125, 15);
    // Picture 45 is at 1.5 s, the middle of the zoom, well away from its start and end.
    EXPECT_GT(pictures[45].luma, 200) << "at " << pictures[45].time_seconds << " s";
}

// Every picture of a movie as RGB at a quarter of 1280 × 720, decoded by the ffmpeg command line.
struct QuarterFrames {
    static constexpr int width = 320;
    static constexpr int height = 180;
    std::string rgb;

    // One frame is 320 · 180 · 3 = 172,800 bytes. The division drops an incomplete last frame.
    std::size_t count() const { return rgb.size() / (width * height * 3); }
    // Frames follow each other without gaps, row by row, three bytes a pixel: at(1, 25, 25) is
    // byte ((180 + 25) · 320 + 25) · 3 = 196,875. Nothing is range-checked, so callers stay below
    // count(), width and height. The pointer is valid only while rgb is unchanged.
    const unsigned char* at(std::size_t i, int x, int y) const
    {
        // Read as unsigned because plain char may be signed, which would turn values above 127
        // negative.
        return reinterpret_cast<const unsigned char*>(rgb.data())
            + ((i * height + static_cast<std::size_t>(y)) * width + static_cast<std::size_t>(x)) * 3;
    }
    // The darkest pixel (the mean of its channels) of frame `i` within columns [left, right) and
    // rows [top, bottom).
    int darkest(std::size_t i, int left, int right, int top, int bottom) const
    {
        // An empty region returns this 255. One dark pixel is enough to lower the result, so a low
        // value proves that something dark is there and a high one that nothing is.
        int least = 255;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const unsigned char* p = at(i, x, y);
                least = std::min(least, (p[0] + p[1] + p[2]) / 3);
            }
        return least;
    }
};

// Area scaling averages each 4 × 4 block of a 720p picture into one pixel, which evens out
// compression noise. Standard output carries only the raw frames, while ffmpeg's messages go to
// its error stream and into the failure text.
QuarterFrames quarter_frames(const std::filesystem::path& movie)
{
    const auto decoded = pellix_testing::run_program({"ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(), "-vf",
        "scale=320:180:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
    return {decoded.output};
}

TEST_F(ExportedRecording, TheCameraCaptionAndShortcutShowWhileTheirTimesRun)
{
    // A grey screen and a red camera, so each layer shows where it lies.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=0x808080:s=320x180:r=30:d=3.05", "-c:v",
                  "libx264", "-pix_fmt", "yuv420p", m_bundle.file("recording.mov").string()}),
        "");
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=0xc81e1e:s=160x120:r=30:d=3.05", "-c:v",
                  "libx264", "-pix_fmt", "yuv420p", m_bundle.file("webcam.mov").string()}),
        "");
    m_bundle.write("keys.jsonl", "{\"t\":2000,\"k\":\"Ctrl+S\"}\n");
    const CaptionTrack english{"en", false, {{200, 1200, {}, "Hello there"}}};
    ASSERT_TRUE(pellix_transcribe::captions::write_caption_files(m_bundle.bundle(), english));
    editor::EditorProject project = plain_project({{0, 3000, 1}});
    // The loop below samples the camera at one fixed pixel in every frame, so its corner is set
    // here and cursor avoidance is off. The badge goes to the top middle, where its region does
    // not overlap the bubble.
    project.style.camera.position = editor::Corner::TopLeft;
    project.style.camera.avoid_cursor = false;
    project.style.keys.position = editor::KeysPosition::Top;
    store(project);

    ExportSettings settings = small_mp4();
    // Names the track written above. Caption files stay off, so the captions appear only in the
    // picture.
    settings.burn_in_captions = "en";
    const auto events = exported(settings);
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(std::holds_alternative<app_event::ExportFinished>(events.back())) << described(events).back();

    const QuarterFrames frames = quarter_frames(m_exports / "Demo.mp4");
    // The kept 3000 ms at 30 fps give 90 frames; the last 50 ms of the sources are outside the
    // segment.
    ASSERT_EQ(frames.count(), 90U);
    for (std::size_t i = 0; i < frames.count(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        // The bubble: margin 0.03·720, diameter 0.22·720, so its middle near (101, 101) at 720p.
        const unsigned char* bubble = frames.at(i, 25, 25);
        // 101 / 4 is about 25, hence the sampled pixel. The camera colour 0xc81e1e is 200, 30, 30,
        // and the tolerance allows for the colour conversion and lossy encoding.
        EXPECT_NEAR(bubble[0], 200, 14);
        EXPECT_NEAR(bubble[1], 30, 14);
        EXPECT_NEAR(frames.darkest(i, 280, 320, 0, 60), 128, 8) << "the other top corner is the screen";
        // The dark plates over the grey: the caption at the bottom while its cue runs (0.2 to
        // 1.2 s), the badge at the top, away from the bubble, once its shortcut is pressed.
        const double t = static_cast<double>(i) / 30;
        // Frames within 0.05 s of a cue edge are left unchecked, here and below, so that rounding
        // to a frame does not matter. This covers frames 8 (0.267 s) to 34 (1.133 s), and the
        // absence check covers frames 0 to 4 and from 38 on.
        if (t > 0.25 && t < 1.15) {
            EXPECT_LT(frames.darkest(i, 60, 260, 140, 180), 80) << "the caption at " << t << " s";
        }
        if (t < 0.15 || t > 1.25) {
            EXPECT_GT(frames.darkest(i, 60, 260, 140, 180), 110) << "no caption at " << t << " s";
        }
        // The shortcut is pressed at 2000 ms, so frames up to 58 (1.933 s) must show plain grey.
        if (t < 1.95) {
            EXPECT_GT(frames.darkest(i, 100, 220, 0, 45), 110) << "no badge at " << t << " s";
        }
        // Frames 62 to 74. After 2.5 s nothing is asserted about the badge, so its exact end is
        // left open.
        if (t > 2.05 && t < 2.5) {
            EXPECT_LT(frames.darkest(i, 100, 220, 0, 45), 80) << "the badge at " << t << " s";
        }
    }
}

class LongExportedRecording : public ExportedRecording {
protected:
    // Thirty seconds leave enough work after the first 5 % for a cancel to arrive while the export
    // is still running.
    LongExportedRecording()
        : ExportedRecording(30'000)
    {
    }
};

TEST_F(LongExportedRecording, ACancelledExportEndsAtOnceAndLeavesNothing)
{
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=30", "-c:v", "libx264",
                  "-preset", "ultrafast", "-pix_fmt", "yuv420p", m_bundle.file("recording.mov").string()}),
        "");
    // Keeps the whole recording, so the export really has 30 s of pictures to make.
    store(plain_project({{0, 30'000, 1}}));
    // A short recording of the same title, queued behind the long one.
    pellix_testing::FixtureRecording second;
    second.id = "";
    second.duration_ms = 2000;
    second.folder = "second.pellix";
    const auto short_one = m_bundle.add_recording(second);
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=2", "-c:v", "libx264",
                  "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                  (short_one.bundle_path.to_path() / "recording.mov").string()}),
        "");
    const ExportSettings settings = small_mp4();
    // Both are queued before anything is cancelled, so the second request shows that cancel()
    // leaves waiting exports alone.
    ASSERT_TRUE(m_service->export_recording(ExportRequest{m_exports, settings, {}, m_bundle.id()}));
    ASSERT_TRUE(m_service->export_recording(ExportRequest{m_exports, settings, {}, short_one.id}));

    // Cancelled once it is under way: only the running export stops, at its next frame or so, well
    // before the end.
    pellix_core::events::EventReceiver receiver = m_events.subscribe();
    // Empty until the cancel is sent; it then serves both as the flag and as the start of the time
    // measurement.
    std::optional<std::chrono::steady_clock::time_point> cancelled_at;
    int reports_after_cancel = 0;
    float last_report = 0;
    std::vector<std::string> outcomes;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (outcomes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        // Waiting at most a second at a time lets the loop look at the deadline again even when no
        // event comes. Whatever is not an AppEvent is passed over.
        auto received = receiver.receive_for(1s);
        const auto* event = std::get_if<pellix_core::events::AppEvent>(&received);
        if (event == nullptr)
            continue;
        // Once the first outcome is in, further progress belongs to the short export and must not
        // count as progress after the cancel.
        if (const auto* progress = std::get_if<app_event::ExportProgress>(event); progress && outcomes.empty()) {
            if (cancelled_at) {
                ++reports_after_cancel;
                last_report = progress->progress;
            } else if (progress->progress > 0.05F) {
                // Taken before the call, so the measured time includes cancel() itself.
                cancelled_at = std::chrono::steady_clock::now();
                m_service->cancel();
            }
        }
        if (!testing::is_outcome(*event))
            continue;
        outcomes.push_back(described({*event}).front());
        if (outcomes.size() == 1) {
            // Guards the dereference below, and fails the test if the long export ended before it
            // could be cancelled.
            ASSERT_TRUE(cancelled_at);
            const double cancel_ms
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *cancelled_at).count();
            std::printf("cancel to ExportFailed: %.0f ms\n", cancel_ms);
            EXPECT_LT(cancel_ms, 1000.0) << "the cancelled export went on";
            // No partial file stays; the next export may have taken the freed name already.
            for (const std::string& name : folder_names(m_exports))
                EXPECT_EQ(name, "Demo.mp4");
        }
    }
    // A report or two may already be on the way when the cancel is sent. Without any, last_report
    // stays 0 and the next check holds as well.
    EXPECT_LE(reports_after_cancel, 2);
    EXPECT_LT(last_report, 0.5F);
    // The short one took the name the cancelled one had reserved.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"failed platform error: Export cancelled.",
                            "finished " + (m_exports / "Demo.mp4").string()}));
    // The finished event can arrive before the service has cleared its current export, so this
    // polls for up to 200 · 5 ms, about one second.
    for (int wait = 0; wait < 200 && m_service->current(); ++wait)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(m_service->current());
    EXPECT_EQ(folder_names(m_exports), std::vector<std::string>{"Demo.mp4"});
}

} // namespace
} // namespace pellix_export::service
