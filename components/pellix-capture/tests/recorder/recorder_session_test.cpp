// A display recording of the shared test X server, started as the recording flow starts one and
// stopped through the recorder with the real clocks, movie writer, thumbnail and library; the
// files are read back as other programs read them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_capture/recorder/recorder.hpp"
#include "pellix_capture/recorder/session_capture.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_capture::recorder {
namespace {

using pellix_core::Result;
using pellix_core::domain::recording::CaptureSource;
using pellix_testing::file_content;
using pellix_testing::ScratchFolder;

// Records the first listed display for about two seconds while xdotool moves the pointer, then
// checks the result from outside. The body given to begin builds the recording in order: bundle
// folder, marker, capture session, cursor sampler, and last the SessionCapture that takes them
// over. After stop the test reads the manifest as JSON, probes the movie with ffprobe, looks up
// the library row and drains the events. The helpers around it pick the display, translate the
// cursor target and move the pointer.
std::uint32_t first_display_id()
{
    auto content = targets::list_shareable_content(targets::DesktopWindows::Exclude);
    if (!content || content->displays.empty()) {
        // A plain failure and a 0 are used because ASSERT macros cannot return from a function
        // that has a result. The error text is added only when the listing itself failed, since an
        // empty list carries no error.
        ADD_FAILURE() << "no display listed" << (content ? "" : ": " + content.error().display());
        return 0;
    }
    return content->displays.front().id;
}

// The session and the sampler each have their own target type, and this maps one to the other. A
// target that is not a window has to be bounds, as std::get throws for anything else.
telemetry::CursorTarget sampler_target(const session::CursorTarget& target)
{
    if (const auto* window = std::get_if<session::CursorWindow>(&target))
        return telemetry::CursorWindow{window->window_id};
    const targets::Frame& frame = std::get<session::CursorBounds>(target).frame;
    return telemetry::CursorRect{frame.x, frame.y, frame.width, frame.height};
}

void move_pointer(int x, int y)
{
    auto moved = pellix_testing::run_program({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    // A failed assertion leaves only this helper, so the test goes on and the failure is still
    // reported.
    ASSERT_EQ(moved.exit_code, 0) << moved.errors;
}

TEST(RecorderSession, DisplayRecordingIsSavedWithItsManifestThumbnailAndLibraryRow)
{
    pellix_testing::require_display();
    ScratchFolder root;
    auto opened = pellix_storage::library::Library::open(root.path());
    ASSERT_TRUE(opened) << opened.error().display();
    auto library = std::make_shared<pellix_storage::library::Library>(std::move(*opened));
    auto events = pellix_core::events::EventSender::create();
    // Subscribed before begin, so that the change to Recording is among the events read at the
    // end.
    auto receiver = events.subscribe();
    auto recorder = Recorder::create({std::make_shared<SystemClock>(), std::make_shared<LibraryCatalog>(library),
                                         std::make_shared<MovieThumbnails>()},
        events);

    RecordingRequest request;
    request.source = CaptureSource::Display{first_display_id()};
    request.hide_cursor = true;
    request.title = "End to end";
    std::filesystem::path bundle;
    RecordingId id;
    auto begun = recorder->begin([&]() -> Result<NewRecording> {
        id = PELLIX_TRY(RecordingId::generate());
        bundle = PELLIX_TRY(pellix_storage::project::create_bundle_dir(root / "recordings", id, *request.title));
        RecordingMeta started{id, *request.title, RecordingKind::Screen, pellix_core::time::UtcTime::now(), 0,
            pellix_core::domain::recording::BundlePath(bundle)};
        // The marker is in place before the capture starts, so a recording that is cut short has
        // its meta and request on disk.
        PELLIX_TRY(write_marker(bundle, {started, request}));
        // The stop handler is asked for while begin is still running this body, so the recorder
        // has to be able to give it out during a start.
        session::CaptureSession session =
            PELLIX_TRY(session::start_session(request, bundle, 15, nullptr, recorder->stream_stop_handler()));
        // Taken before the session is moved into the capture parts below. The cursor target is
        // read before that move for the same reason.
        std::shared_ptr<pipeline::CapturePipeline> pipeline = session.pipeline();
        std::optional<telemetry::CursorSampler> cursor;
        // The sampler runs only if the session names a target. This display recording has to have
        // one, since the manifest is expected to list a cursor track.
        if (session.cursor_target()) {
            cursor.emplace(PELLIX_TRY(telemetry::start_cursor_sampler(
                bundle / "cursor.jsonl", sampler_target(*session.cursor_target()), pipeline, {})));
        }
        auto capture = std::make_unique<SessionCapture>(
            CaptureParts{.pipeline = pipeline, .session = std::move(session), .cursor = std::move(cursor)});
        return NewRecording{id, *request.title, bundle, request, std::move(capture)};
    });
    ASSERT_TRUE(begun) << begun.error().display();
    ASSERT_TRUE(std::filesystem::exists(bundle / "recording.inprogress.json"));

    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    move_pointer(300, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    move_pointer(700, 500);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    auto saved = recorder->stop();
    ASSERT_TRUE(saved) << saved.error().display();

    // The three sleeps add up to 2'000 ms. The margin covers the start, the two xdotool runs and a
    // slow machine.
    EXPECT_NEAR(saved->duration_ms, 2'000, 400);
    EXPECT_EQ(library->get(id), *saved);
    EXPECT_FALSE(std::filesystem::exists(bundle / "recording.inprogress.json"));
    EXPECT_GT(std::filesystem::file_size(bundle / "thumbnail.jpg"), 0u);
    EXPECT_FALSE(std::filesystem::exists(bundle / "webcam.mov"));

    const nlohmann::json manifest = nlohmann::json::parse(file_content(bundle / "project.json"));
    EXPECT_EQ(manifest["media"], "recording.mov");
    EXPECT_EQ(manifest["recording"]["id"], id.to_string());
    EXPECT_EQ(manifest["recording"]["durationMs"], saved->duration_ms);
    EXPECT_EQ(manifest["request"]["source"]["type"], "display");
    // The cursor track is true although the request hides the cursor, because the pointer is
    // recorded in its own file and not in the picture.
    EXPECT_EQ(manifest["tracks"], nlohmann::json::parse(R"({"cursor":true,"keys":false,"microphone":false,)"
                                                        R"("screen":true,"systemAudio":false,"webcam":false})"));
    EXPECT_FALSE(manifest.contains("recovered"));

    const nlohmann::json probe = pellix_testing::ffprobe(bundle / "recording.mov");
    ASSERT_FALSE(probe.is_null());
    ASSERT_EQ(probe["streams"].size(), 1u);
    EXPECT_EQ(probe["streams"][0]["codec_type"], "video");
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), saved->duration_ms / 1000.0, 0.2);

    namespace app_event = pellix_core::events::app_event;
    using pellix_core::domain::capture::RecorderState;
    std::vector<pellix_core::events::AppEvent> seen;
    for (;;) {
        // This does not wait, so the events have to be published by the time stop returns. The
        // first result that is not an event ends the loop.
        auto received = receiver.try_receive();
        const auto* event = std::get_if<pellix_core::events::AppEvent>(&received);
        if (!event)
            break;
        seen.push_back(*event);
    }
    // A finishing recorder reports an elapsed time of 0. The Recording event is compared by its
    // state alone, while the later ones are compared whole. The idle status comes before the saved
    // and library events, so a listener that hears of the recording finds the recorder free again.
    const RecorderStatus finishing{RecorderState::Finishing, id, RecordingKind::Screen, 0};
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(std::get<app_event::RecorderChanged>(seen[0]).status.state, RecorderState::Recording);
    EXPECT_EQ(seen[1], pellix_core::events::AppEvent(app_event::RecorderChanged{finishing}));
    EXPECT_EQ(seen[2], pellix_core::events::AppEvent(app_event::RecorderChanged{RecorderStatus{}}));
    EXPECT_EQ(seen[3], pellix_core::events::AppEvent(app_event::RecordingSaved{id}));
    EXPECT_EQ(seen[4], pellix_core::events::AppEvent(app_event::LibraryChanged{}));
}

} // namespace
} // namespace pellix_capture::recorder
