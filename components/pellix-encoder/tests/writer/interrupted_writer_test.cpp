// Recordings whose writer does not get to end them normally.

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellix_encoder/media/probe.hpp"
#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_encoder/writer/torn_fragment.hpp"
#include "pellix_testing/decode_check.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

extern char** environ;

namespace pellix_encoder::writer {
namespace {

// The writer process runs until it is killed: what it leaves must be a movie up to its last
// fragment, as crash recovery expects.
TEST(InterruptedWriter, KilledProcessLeavesAPlayableMovie)
{
    pellix_testing::ScratchFolder folder;
    const std::string path = (folder / "recording.mov").string();
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string program = PELLIX_WRITER_CHILD;
    std::string mode = "record";
    std::string target = path;
    char* argv[] = {program.data(), mode.data(), target.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ASSERT_EQ(spawned, 0);

    std::string said;
    char byte = 0;
    while (said.find('\n') == std::string::npos && ::read(output[0], &byte, 1) == 1)
        said.push_back(byte);
    ::close(output[0]);
    EXPECT_EQ(said, "writing\n");
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The kill may fall between two writes of one fragment; everything before it stays whole.
    const auto cut = pellix_encoder::writer::cut_torn_fragment(path);
    ASSERT_TRUE(cut.has_value()) << cut.error().display();

    const auto probed = media::probe_media(path);
    ASSERT_TRUE(probed);
    EXPECT_TRUE(probed->has_video);
    EXPECT_GE(probed->duration_ms, 4000U);
    EXPECT_LE(probed->duration_ms, 5500U);
    const auto decoded = pellix_testing::run_program({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    EXPECT_EQ(decoded.exit_code, 0);
    EXPECT_EQ(decoded.errors, "");
}

// A file that cannot grow (here a size limit, as a full disk would) fails the writer while it
// records: the owner hears of it at once, later samples are not taken, finish reports the cause,
// and what was written stays, up to its last whole fragment.
TEST(InterruptedWriter, WriteFailureIsReportedAndTheFileKept)
{
    pellix_testing::ScratchFolder folder;
    const std::string path = (folder / "recording.mov").string();

    const auto result = pellix_testing::run_program({PELLIX_WRITER_CHILD, "limit", path, "100000"});

    ASSERT_EQ(result.exit_code, 0) << result.output << result.errors;
    const std::string cause = "av_write_frame: File too large";
    EXPECT_NE(result.output.find("failure: writing failed: " + cause + " (" + path + ")\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("finish: platform error: finishing failed: " + cause + " (" + path + ")\n"),
        std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("ignored after failure: yes\n"), std::string::npos) << result.output;
    EXPECT_TRUE(std::filesystem::exists(path));
    const auto probed = media::probe_media(path);
    ASSERT_TRUE(probed);
    EXPECT_GT(probed->duration_ms, 0U);
    // The fragment the failure tore is cut off: what is left plays cleanly to its end.
    EXPECT_EQ(pellix_testing::decoding_errors(path), "");
}

} // namespace
} // namespace pellix_encoder::writer
