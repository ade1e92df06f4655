// pellix-record recording into a folder that fills up: the recording must stop as soon as its
// movie cannot be written, keep what was written for recovery, and say why.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "pellix_encoder/media/probe.hpp"
#include "pellix_testing/decode_check.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "record_child.hpp"

namespace {

using namespace std::chrono_literals;
using pellix_record::testing::Child;

// A small file system at `folder`, where the test may mount one (as root); unmounted at the end.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, const char* size)
        : m_folder(folder)
    {
        std::filesystem::create_directories(folder);
        const std::string options = std::string("size=") + size;
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

// Elsewhere every file the child writes is limited in size instead, as a full disk would stop it;
// the child inherits the limit and SIGXFSZ ignored, so a write past it fails with EFBIG. The limit
// leaves room for the library's database.
class FileSizeLimitForChildren {
public:
    explicit FileSizeLimitForChildren(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        const rlimit limited{std::min(bytes, m_saved.rlim_max), m_saved.rlim_max};
        m_previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Once the child has been started.
    ~FileSizeLimitForChildren()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previous_handler);
    }
    FileSizeLimitForChildren(const FileSizeLimitForChildren&) = delete;
    FileSizeLimitForChildren& operator=(const FileSizeLimitForChildren&) = delete;

private:
    rlimit m_saved{};
    void (*m_previous_handler)(int) = SIG_DFL;
};

std::optional<std::filesystem::path> only_bundle(const std::filesystem::path& recordings)
{
    std::optional<std::filesystem::path> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(recordings, ignored)) {
        if (found)
            return std::nullopt;
        found = entry.path();
    }
    return found;
}

TEST(RecordFullDisk, AFullDiskStopsTheRecordingAtOnceAndKeepsWhatWasWritten)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_audio_server());
    pellix_testing::ScratchFolder scratch;
    const std::filesystem::path data = scratch / "data";
    const std::filesystem::path recordings = data / "Recordings";
    SmallDisk disk(recordings, "40k");
    std::optional<Child> tool;
    {
        std::optional<FileSizeLimitForChildren> limit;
        if (!disk.mounted())
            limit.emplace(56 * 1024);
        // Far longer than the disk lasts: only the failure can end it in time.
        tool.emplace(std::vector<std::string>{PELLIX_RECORD_PATH, "record", "--display", "main", "--system-audio",
                         "--seconds", "120", "--into", data.string()},
            scratch / "errors");
    }
    ASSERT_TRUE(tool->started());

    // The writer's warning is the moment of the failure; from there the tool must be done soon,
    // after stopping the capture and keeping the bundle (a generous bound for a busy machine).
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    std::optional<std::chrono::steady_clock::time_point> failed_at;
    while (tool->running() && std::chrono::steady_clock::now() < deadline) {
        if (!failed_at && pellix_testing::file_content(scratch / "errors").find("writing failed") != std::string::npos)
            failed_at = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(20ms);
    }
    const auto ended_at = std::chrono::steady_clock::now();
    const int status = tool->kill_and_reap();
    const std::string errors = pellix_testing::file_content(scratch / "errors");
    ASSERT_TRUE(failed_at) << errors;
    EXPECT_LT(ended_at - *failed_at, 10s) << errors;
    ASSERT_TRUE(WIFEXITED(status)) << status << errors;
    EXPECT_EQ(WEXITSTATUS(status), 1) << errors;

    // The tool's last word is the writer's failure, with its cause and the movie's path.
    const auto bundle = only_bundle(recordings);
    ASSERT_TRUE(bundle) << errors;
    const std::string cause = disk.mounted() ? "No space left on device" : "File too large";
    const std::string said = "writing failed: av_write_frame: " + cause + " (" + (*bundle / "recording.mov").string() + ")\n";
    ASSERT_GE(errors.size(), said.size());
    EXPECT_EQ(errors.substr(errors.size() - said.size()), said) << errors;
    EXPECT_NE(errors.find("recording kept for recovery"), std::string::npos) << errors;

    // Kept for recovery: the marker stays, and the movie plays cleanly to its last whole fragment.
    EXPECT_TRUE(std::filesystem::exists(*bundle / "recording.inprogress.json"));
    EXPECT_FALSE(std::filesystem::exists(*bundle / "project.json"));
    const auto probed = pellix_encoder::media::probe_media(*bundle / "recording.mov");
    ASSERT_TRUE(probed);
    EXPECT_GT(probed->duration_ms, 1000U);
    EXPECT_EQ(pellix_testing::decoding_errors(*bundle / "recording.mov"), "");
}

} // namespace
