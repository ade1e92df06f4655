// pellix-record killed outright in the middle of a recording, as a crash or a power cut ends the
// application: what it leaves must be enough for recovery, which finds bundles by their marker and
// restores them from their movies at the next start.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellix_encoder/media/probe.hpp"
#include "pellix_testing/decode_check.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The tool as a child of the test, killed and reaped when the test ends early.
class Child {
public:
    explicit Child(std::vector<std::string> arguments, const std::filesystem::path& errors)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { kill_and_reap(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_pid > 0; }

    // Reaps it when it has ended.
    bool running()
    {
        if (m_pid <= 0)
            return false;
        if (::waitpid(m_pid, &m_status, WNOHANG) == 0)
            return true;
        m_pid = 0;
        return false;
    }

    // The wait status, after SIGKILL unless it had ended.
    int kill_and_reap()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) { }
            m_pid = 0;
        }
        return m_status;
    }

private:
    pid_t m_pid = 0;
    int m_status = 0;
};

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
