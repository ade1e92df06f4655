// A paused recording of synthetic frames saved through the recorder with the real movie writer,
// thumbnail and library: the movie holds the recorded time only. The clocks are moved by hand, so
// no X server is needed.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_capture/recorder/recorder.hpp"
#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/synthetic_media.hpp"
#include "recorder/recorder_fakes.hpp"

namespace pellix_capture::recorder {
namespace {

using pellix_core::domain::capture::AudioTracks;
using namespace testing;
using pellix_core::domain::TrackKind;
using pellix_core::domain::recording::BundlePath;
using pellix_core::domain::recording::CaptureSource;
using pellix_testing::ScratchFolder;

// Frames go from the test straight into a real pipeline and movie writer, while the fake capture
// only supplies the stop steps. Before each frame the shared clock is set to that frame's time, so
// pause, resume and stop take effect at exact positions in the stream. The saved duration is then
// compared with the library row and with what ffprobe reads from the movie file.
constexpr int fps = 30;
constexpr std::int64_t first_sample_ns = 500 * ns_per_s;

// Multiplying before dividing keeps the rounding below one nanosecond for each frame instead of
// letting it add up: frame 1 is at 33'333'333 ns after the first, and frame 60 at exactly 2 s.
std::int64_t frame_time(int index)
{
    return first_sample_ns + index * ns_per_s / fps;
}

TEST(RecorderMovie, PausedRecordingIsSavedAsAMovieOfTheRecordedTime)
{
    ScratchFolder root;
    auto opened = pellix_storage::library::Library::open(root.path());
    ASSERT_TRUE(opened) << opened.error().display();
    auto library = std::make_shared<pellix_storage::library::Library>(std::move(*opened));
    auto clock = std::make_shared<ManualClock>(first_sample_ns);
    auto recorder = Recorder::create(
        {clock, std::make_shared<LibraryCatalog>(library), std::make_shared<MovieThumbnails>()},
        pellix_core::events::EventSender::create());

    RecordingRequest request;
    request.source = CaptureSource::Display{1};
    std::shared_ptr<pipeline::CapturePipeline> pipeline;
    std::filesystem::path bundle;
    auto begun = recorder->begin([&]() -> Result<NewRecording> {
        RecordingId id = PELLIX_TRY(RecordingId::generate());
        bundle = PELLIX_TRY(pellix_storage::project::create_bundle_dir(root / "recordings", id, "Movie"));
        PELLIX_TRY(write_marker(bundle, {{id, "Movie", RecordingKind::Screen, clock->utc_now(), 0, BundlePath(bundle)}, request}));
        auto writer = PELLIX_TRY(pellix_encoder::writer::MovieWriter::create(
            bundle / "recording.mov", pellix_encoder::writer::VideoSettings{320, 240, fps}, AudioTracks{}));
        // The test keeps its own reference, because the capture that shares the pipeline is handed
        // to the recorder and the frames below are fed from here. There is no camera writer.
        pipeline = std::make_shared<pipeline::CapturePipeline>(std::move(writer), nullptr);
        return NewRecording{
            id, "Movie", bundle, request, std::make_unique<FakeCapture>(pipeline, std::make_shared<Journal>(), CaptureBehaviour{})};
    });
    ASSERT_TRUE(begun) << begun.error().display();

    // Six seconds of frames with the two seconds from 2 s to 4 s paused.
    pellix_testing::SyntheticFrames frames(320, 240, PELLIX_PIX_BGRA);
    for (int index = 0; index < 6 * fps; ++index) {
        // The clock moves first and the frame comes last, so frame 60 already falls into the pause
        // and frame 120 is the first one after it.
        clock->set(frame_time(index));
        if (index == 2 * fps) {
            ASSERT_TRUE(recorder->pause());
        }
        if (index == 4 * fps) {
            ASSERT_TRUE(recorder->resume());
        }
        pipeline->handle_sample(TrackKind::Screen, frames.frame(index, pellix_testing::nanoseconds(frame_time(index))));
        // At the pace of a capture, so that the bounded encoder queue takes every frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One frame interval after the last frame, at 6 s, so that frame has its full length. Six
    // seconds less the two paused give the 4'000 ms expected below.
    clock->set(frame_time(6 * fps));
    auto saved = recorder->stop();
    ASSERT_TRUE(saved) << saved.error().display();

    EXPECT_EQ(saved->duration_ms, 4'000u);
    EXPECT_EQ(library->get(saved->id), *saved);
    EXPECT_GT(std::filesystem::file_size(bundle / "thumbnail.jpg"), 0u);
    const nlohmann::json probe = pellix_testing::ffprobe(bundle / "recording.mov");
    ASSERT_FALSE(probe.is_null());
    // ffprobe gives the duration as text in seconds. The tolerance of 0.1 s is three frames at 30
    // fps, far less than the two seconds that a pause left in the movie would add.
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 4.0, 0.1);
}

} // namespace
} // namespace pellix_capture::recorder
