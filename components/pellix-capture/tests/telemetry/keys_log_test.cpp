/*
 * Tests the key log from the call that hands over a text to the line read back from disk. Most
 * tests create a log on a pipeline whose clock is running, paused or not started, log some texts,
 * call finish and then read the file. The pipeline's clock decides whether a press is kept and
 * what time it gets, and finish reports whether any key data was written. The remaining tests
 * cover files that cannot be created or written, and a process killed before it can finish.
 */
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellix_capture/telemetry/keys_log.hpp"
#include "pellix_capture/telemetry/telemetry_reader.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "telemetry/started_pipeline.hpp"

namespace pellix_capture::telemetry {
namespace {

using pellix_core::time::host_time_ns;
using pellix_testing::file_content;
using pellix_testing::ScratchFolder;
using testing::clock_now;
using testing::ns_per_ms;
using testing::pipeline_started_at;
using testing::pipeline_without_session;

// Drops the times but keeps the order, so a test can compare the texts exactly and check the times
// as ranges.
std::vector<std::string> texts_of(const std::vector<KeyPress>& presses)
{
    std::vector<std::string> texts;
    for (const KeyPress& press : presses)
        texts.push_back(press.text);
    return texts;
}

TEST(KeysLog, LinesForDeliveredTextsStampedWithTheRecordingClock)
{
    ScratchFolder folder;
    auto pipeline = pipeline_started_at(host_time_ns() - 5'000 * ns_per_ms);
    auto keys = KeysLog::create(folder / keys_file_name, pipeline);
    ASSERT_TRUE(keys) << keys.error().display();

    // Read just before and just after the presses, these two clock values bound every stamp
    // without assuming how fast the machine is.
    const std::uint32_t before = clock_now(*pipeline);
    // What the key trampoline hands over: a shortcut, then a word typed without modifiers.
    for (const char* text : {"⇧⌘S", "", "", "", "", "", "⌘\""})
        (*keys)->log_key_press(text);
    const std::uint32_t after = clock_now(*pipeline);
    EXPECT_TRUE((*keys)->finish());

    auto presses = read_key_presses(folder / keys_file_name);
    ASSERT_TRUE(presses) << presses.error().display();
    EXPECT_EQ(texts_of(*presses), (std::vector<std::string>{"⇧⌘S", "", "", "", "", "", "⌘\""}));
    for (const KeyPress& press : *presses) {
        EXPECT_GE(press.t, before);
        EXPECT_LE(press.t, after);
    }
    EXPECT_GE(before, 5'000u);
    // Looks at the raw bytes, since reading the line back would hide how it was escaped: the quote
    // in the text must be stored as \" and the line must end with a newline.
    EXPECT_TRUE(file_content(folder / keys_file_name)
                    .ends_with("{\"k\":\"⌘\\\"\",\"t\":" + std::to_string(presses->back().t) + "}\n"));
}

TEST(KeysLog, NothingBeforeTheSessionOrWhilePaused)
{
    ScratchFolder folder;
    {
        SCOPED_TRACE("before the session started");
        auto keys = KeysLog::create(folder / "before.jsonl", pipeline_without_session());
        ASSERT_TRUE(keys) << keys.error().display();
        (*keys)->log_key_press("⌘C");
        EXPECT_FALSE((*keys)->finish());
        EXPECT_EQ(file_content(folder / "before.jsonl"), "");
    }

    SCOPED_TRACE("paused");
    auto pipeline = pipeline_started_at(host_time_ns() - 1'000 * ns_per_ms);
    auto keys = KeysLog::create(folder / keys_file_name, pipeline);
    ASSERT_TRUE(keys) << keys.error().display();
    (*keys)->log_key_press("⌘A");
    // One host time serves both the clock query and the pause, so at_pause is the very value the
    // clock stops at. The query comes first, while the clock still runs.
    const std::int64_t pause_start = host_time_ns();
    const std::uint32_t at_pause = *pipeline->clock_ms(pause_start);
    pipeline->lock().pause(pause_start);
    (*keys)->log_key_press("⌘B");
    usleep(300'000);
    (*keys)->log_key_press("⌘C");
    const std::int64_t resumed = host_time_ns();
    pipeline->lock().resume(resumed);
    (*keys)->log_key_press("⌘D");
    // Taken after the press, so the time from the resume to here cannot be shorter than what the
    // clock had run when the press was stamped.
    const std::int64_t logged_by = host_time_ns();
    EXPECT_TRUE((*keys)->finish());

    auto presses = read_key_presses(folder / keys_file_name);
    ASSERT_TRUE(presses) << presses.error().display();
    ASSERT_EQ(texts_of(*presses), (std::vector<std::string>{"⌘A", "⌘D"}));
    // The 300 ms pause is cut out: time goes on from where the pause began, by no more than passed
    // between the resume and the press, however long a loaded machine took for that.
    EXPECT_GE((*presses)[1].t, at_pause);
    // The added 1 covers fractions lost to whole milliseconds. With a clock that rounds down, a
    // pause at 1000.7 gives 1000; a press 0.6 ms after the resume is stamped 1001, while the
    // division yields 0.
    EXPECT_LE((*presses)[1].t, at_pause + (logged_by - resumed) / ns_per_ms + 1);
}

TEST(KeysLog, PressesAfterFinishAreDropped)
{
    ScratchFolder folder;
    auto keys = KeysLog::create(folder / keys_file_name, pipeline_started_at(host_time_ns()));
    ASSERT_TRUE(keys) << keys.error().display();
    // With no press logged there is no data to report, so finish returns false; calling it again
    // later must be harmless and give the same answer.
    EXPECT_FALSE((*keys)->finish());
    (*keys)->log_key_press("⌘Q");
    EXPECT_FALSE((*keys)->finish());
    EXPECT_EQ(file_content(folder / keys_file_name), "");
}

// A full disk: no key data, one warning, and none of the typed text in the log.
TEST(KeysLog, FailedWritesLeaveNoDataAndNoTextInTheLog)
{
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    // Installed before the log is created, so that a warning from any later step is captured.
    pellix_core::log::ScopedSink installed(sink);
    // On Linux this device opens normally and fails each write with "no space left", so create
    // succeeds and the error first appears when a line is written.
    auto keys = KeysLog::create("/dev/full", pipeline_started_at(host_time_ns()));
    ASSERT_TRUE(keys) << keys.error().display();
    for (const char* text : {"⌃⌥P", "⌘hunter2", ""})
        (*keys)->log_key_press(text);
    EXPECT_FALSE((*keys)->finish());

    const auto records = sink->records();
    // Several presses fail but only one warning may appear. Stopping here on a wrong count also
    // keeps records[0] from being read when there is none.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, pellix_core::log::Level::Warn);
    EXPECT_EQ(records[0].message, "could not write key data");
    for (const auto& record : records) {
        for (const auto& field : record.fields) {
            EXPECT_EQ(field.value.find("hunter2"), std::string::npos) << field.key;
            EXPECT_EQ(field.value.find("⌃⌥P"), std::string::npos) << field.key;
        }
    }
}

TEST(KeysLog, CreatingInAMissingFolderIsAnIoError)
{
    ScratchFolder folder;
    auto keys = KeysLog::create(folder / "missing" / keys_file_name, pipeline_without_session());
    ASSERT_FALSE(keys);
    EXPECT_EQ(keys.error().kind(), pellix_core::ErrorKind::Io);
}

// Every line is flushed as it is written: a recorder killed without finishing keeps all of them.
TEST(KeysLog, AKilledRecorderLeavesEveryLineWritten)
{
    ScratchFolder folder;
    const auto path = folder / keys_file_name;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The log is created in the child, so the parent holds no copy of it that could write the
        // lines in the child's place.
        auto keys = KeysLog::create(path, pipeline_started_at(host_time_ns()));
        if (!keys)
            _exit(1);
        for (const char* text : {"⌘1", "⌘2", "⌘3"})
            (*keys)->log_key_press(text);
        // SIGKILL cannot be caught, so no destructor or exit handler runs and text still held in a
        // user-space buffer would be lost.
        kill(getpid(), SIGKILL);
        // Reached only if the kill fails. Like the exit with 1 above, it leaves at once, so the
        // child never goes on to run the parent's remaining tests.
        _exit(2);
    }
    int status = 0;
    // Waiting first means the child is gone and the file final before it is read; the status then
    // tells a real kill from an early exit.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    auto presses = read_key_presses(path);
    ASSERT_TRUE(presses) << presses.error().display();
    EXPECT_EQ(texts_of(*presses), (std::vector<std::string>{"⌘1", "⌘2", "⌘3"}));
}

} // namespace
} // namespace pellix_capture::telemetry
