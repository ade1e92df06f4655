// pellix-record killed outright in the middle of a recording, as a crash or a power cut ends the
// application: what it leaves must be enough for recovery, which finds bundles by their marker and
// restores them from their movies at the next start.

#include <chrono>
#include <filesystem>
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

} // namespace
