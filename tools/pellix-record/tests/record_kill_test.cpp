// pellix-record killed outright in the middle of a recording, as a crash or a power cut ends the
// application: what it leaves must be enough for recovery, which finds bundles by their marker and
// restores them from their movies at the next start.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "pellix_encoder/media/probe.hpp"
#include "pellix_testing/decode_check.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "record_child.hpp"

namespace {

using namespace std::chrono_literals;

using pellix_record::testing::Child;

// The marker of the one bundle being recorded under `recordings`, once the capture is under way:
// the marker is written before the capture starts, which may take a second or two, and the screen's
// movie once it has.
std::optional<std::filesystem::path> wait_for_recording(
    const std::filesystem::path& recordings, Child& child, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline && child.running()) {
        std::error_code ignored;
        for (const auto& bundle : std::filesystem::directory_iterator(recordings, ignored)) {
            const std::filesystem::path marker = bundle.path() / "recording.inprogress.json";
            const std::filesystem::path movie = bundle.path() / "recording.mov";
            std::error_code missing;
            const auto movie_size = std::filesystem::file_size(movie, missing);
            if (!missing && movie_size > 0 && std::filesystem::exists(marker, missing))
                return marker;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

void expect_readable_to_its_end(const std::filesystem::path& movie, std::uint32_t shortest_ms)
{
    SCOPED_TRACE(movie.filename().string());
    const auto info = pellix_encoder::media::probe_media(movie);
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->has_video);
    EXPECT_GE(info->duration_ms, shortest_ms);
    EXPECT_EQ(pellix_testing::decoding_errors(movie), "");
}

TEST(RecordKill, KilledWhileRecordingLeavesAMarkedBundleWithReadableMovies)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_audio_server());
    pellix_testing::ScopedEnvironment test_devices("PELLIX_TEST_DEVICES", "1");
    pellix_testing::ScratchFolder scratch;
    Child tool({PELLIX_RECORD_PATH, "record", "--display", "main", "--seconds", "20", "--system-audio", "--camera",
                   "pellix-test-camera", "--into", (scratch / "data").string()},
        scratch / "errors");
    ASSERT_TRUE(tool.started());

    const auto marker = wait_for_recording(scratch / "data" / "Recordings", tool, 30s);
    ASSERT_TRUE(marker) << "no recording began: " << pellix_testing::file_content(scratch / "errors");
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(tool.running()) << pellix_testing::file_content(scratch / "errors");
    const int status = tool.kill_and_reap();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const std::filesystem::path bundle = marker->parent_path();
    const nlohmann::json marked = nlohmann::json::parse(pellix_testing::file_content(*marker), nullptr, false);
    ASSERT_FALSE(marked.is_discarded()) << pellix_testing::file_content(*marker);
    EXPECT_EQ(marked["recording"]["bundlePath"], bundle.string());
    EXPECT_FALSE(std::filesystem::exists(bundle / "project.json"));
    // Of the 4 s, what was not yet in a fragment (up to a second, and the encoder's delay, which a
    // busy machine lengthens) is lost; the camera also starts after the screen.
    expect_readable_to_its_end(bundle / "recording.mov", 2'000);
    expect_readable_to_its_end(bundle / "webcam.mov", 1'500);
}

// What one recording killed `delay` after its movie began left: how long it had captured by the
// kill, and its movie.
struct KilledRecording {
    std::string failure; // empty when it was recorded and killed as planned
    double captured_seconds = 0;
    std::filesystem::path movie;
};

KilledRecording record_and_kill(const std::filesystem::path& folder, std::chrono::milliseconds delay)
{
    std::filesystem::create_directories(folder);
    Child tool({PELLIX_RECORD_PATH, "record", "--area", "0,0,320,240", "--system-audio", "--seconds", "30", "--into",
                   (folder / "data").string()},
        folder / "errors");
    if (!tool.started())
        return {"pellix-record did not start", 0, {}};
    // The movie's header is written with its first sample: the recording's time 0, seen here at
    // most one poll late, which counts against the movie.
    const auto marker = wait_for_recording(folder / "data" / "Recordings", tool, 30s);
    const auto began = std::chrono::steady_clock::now();
    if (!marker)
        return {"no recording began: " + pellix_testing::file_content(folder / "errors"), 0, {}};
    std::this_thread::sleep_until(began + delay);
    if (!tool.running())
        return {"ended before the kill: " + pellix_testing::file_content(folder / "errors"), 0, {}};
    const auto killed = std::chrono::steady_clock::now();
    tool.kill_and_reap();
    return {"", std::chrono::duration<double>(killed - began).count(), marker->parent_path() / "recording.mov"};
}

// Killed at ten moments spread over several fragments, five recordings at a time, each movie
// keeps all but at most a second of what was captured: the fragment being gathered (half a
// second) and the frames still in the queue and the encoder. Its start has no hole: the picture
// begins with the sound and runs on without a gap.
TEST(RecordKill, AKillAtAnyMomentLosesAtMostASecond)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_audio_server());
    pellix_testing::ScratchFolder scratch;
    constexpr int moments = 10;
    constexpr int at_a_time = 5;
    std::vector<KilledRecording> recordings(moments);
    for (int first = 0; first < moments; first += at_a_time) {
        std::vector<std::thread> round;
        for (int index = first; index < first + at_a_time; ++index)
            round.emplace_back([&, index] {
                recordings[index] = record_and_kill(
                    scratch / ("kill-" + std::to_string(index)), std::chrono::milliseconds(1'000 + 290 * index));
            });
        for (std::thread& thread : round)
            thread.join();
    }

    double largest_loss = 0;
    double largest_start_gap = 0;
    double largest_offset = 0;
    for (int index = 0; index < moments; ++index) {
        const KilledRecording& recording = recordings[index];
        SCOPED_TRACE("killed after " + std::to_string(recording.captured_seconds) + " s");
        ASSERT_EQ(recording.failure, "");
        EXPECT_EQ(pellix_testing::decoding_errors(recording.movie), "");
        const std::vector<double> pictures = pellix_testing::packet_times(recording.movie, 0);
        const std::vector<double> sound = pellix_testing::packet_times(recording.movie, 1);
        ASSERT_FALSE(pictures.empty());
        ASSERT_FALSE(sound.empty());
        const double loss = recording.captured_seconds - pictures.back();
        EXPECT_LE(loss, 1.0);
        largest_loss = std::max(largest_loss, loss);
        const double offset = std::abs(pictures.front() - sound.front());
        EXPECT_LE(offset, 0.3);
        largest_offset = std::max(largest_offset, offset);
        // The first half second; later gaps are the machine's load, not the start.
        for (std::size_t at = 1; at < pictures.size() && pictures[at] < pictures.front() + 0.5; ++at)
            largest_start_gap = std::max(largest_start_gap, pictures[at] - pictures[at - 1]);
    }
    // Two frame intervals at the default 60 fps on a quiet machine; the bound leaves room for a
    // machine so busy that the scheduler alone holds a thread back a tenth of a second, and stays
    // under the quarter second and more that the start lost before.
    EXPECT_LE(largest_start_gap, 0.2);
    std::cout << "largest loss " << largest_loss << " s, largest start-up gap " << largest_start_gap
              << " s, largest picture-to-sound offset " << largest_offset << " s over " << moments << " kills\n";
}

} // namespace
