/*
 * Checks that a panic, an exception leaving a named thread and a fatal signal each leave a whole
 * entry in the crash log, and how much ends with them. Tests that stay in this process point the
 * handlers at a log in a scratch folder, start threads with spawn_named and read the file after
 * joining. Tests whose process must end run through in_child, and the parent then reads the wait
 * status and the log. The final test checks how local times are written.
 */
#include "shell/crash.hpp"

#include <csignal>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "shell/run.hpp"

namespace pellix_desktop_lib::shell {
namespace {

using pellix_testing::ScratchFolder;

// The entries of a log, split where each begins.
std::vector<std::string> entries(const std::string& log)
{
    // Time and header opening must match together, so line breaks inside a message or backtrace
    // start no new entry.
    static const std::regex start(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d) PANIC on thread ')");
    std::vector<std::string> found;
    std::vector<std::size_t> starts;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), start); it != std::sregex_iterator(); ++it)
        starts.push_back(static_cast<std::size_t>(it->position()));
    // An entry runs to the start of the next, the last one to the end of the log. Text before the
    // first entry is dropped.
    for (std::size_t i = 0; i < starts.size(); ++i)
        found.push_back(log.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : log.size()) - starts[i]));
    return found;
}

// "<time> PANIC on thread 'name': panicked at <this file>:L:C:\n<message>\n<backtrace lines>\n"
void expect_entry(const std::string& entry, std::string_view thread, std::string_view message)
{
    // The thread name goes into the pattern unescaped, so it must hold no special characters;
    // hyphens are fine here. The location must lie in this file, so it is the caller's and not
    // that of the crash code.
    const std::regex form(std::string(R"(^\S+ PANIC on thread ')") + std::string(thread)
        + R"(': panicked at \S*crash_test\.cpp:\d+:\d+:\n)");
    EXPECT_TRUE(std::regex_search(entry, form)) << entry.substr(0, 300);
    // The first colon followed by a newline ends the header, and the message starts two characters
    // later.
    const auto body = entry.find(":\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(entry.substr(body + 2, message.size() + 1), std::string(message) + "\n");
    EXPECT_TRUE(entry.ends_with("\n"));
    const std::string backtrace = entry.substr(body + 2 + message.size() + 1);
    // Matches lines that begin with spaces, a frame number, a colon and some text.
    const std::regex frame(R"((^|\n) +\d+: \S+)");
    EXPECT_GE(std::distance(std::sregex_iterator(backtrace.begin(), backtrace.end(), frame), std::sregex_iterator()), 3)
        << "a backtrace of numbered frames follows:\n" << backtrace;
}

TEST(Crash, APanicOnANamedThreadAppendsItsEntryAndEndsThatThreadAlone)
{
    ScratchFolder folder;
    pellix_testing::write_content(folder / "pellix.log", "earlier line\n");
    install_crash_handlers(folder / "pellix.log");
    std::atomic<bool> after_panic = false;
    spawn_named("pellix-exporter", [&] {
        panic("export failed: disk full");
        // Must not be reached, since panic ends the thread.
        after_panic = true;
    }).join();
    // Other threads go on, this one included.
    int worked = 0;
    spawn_named("pellix-transcriber", [&] { worked = 1; }).join();
    EXPECT_FALSE(after_panic);
    EXPECT_EQ(worked, 1);
    const std::string log = pellix_testing::file_content(folder / "pellix.log");
    ASSERT_TRUE(log.starts_with("earlier line\n"));
    auto found = entries(log);
    ASSERT_EQ(found.size(), 1u) << log;
    expect_entry(found[0], "pellix-exporter", "export failed: disk full");
    EXPECT_NE(found[0].find("pellix_desktop_lib::shell::panic("), std::string::npos) << "frames are named:\n" << found[0];
}

TEST(Crash, TwoThreadsPanickingAtOnceLeaveTwoWholeEntries)
{
    ScratchFolder folder;
    install_crash_handlers(folder / "pellix.log");
    // Large messages give interleaved writes every chance to show.
    const std::string first(200'000, 'a');
    const std::string second(200'000, 'b');
    std::atomic<int> ready = 0;
    // The returned function keeps a pointer to the message, so both strings must outlive the
    // threads. The spin loop holds each thread until the other is ready, so that they panic
    // together.
    auto panicking = [&](const std::string& message) {
        return [&ready, text = &message] {
            ++ready;
            while (ready.load() < 2) {
            }
            panic(*text);
        };
    };
    // Both threads carry the same name, so only the message tells their entries apart.
    std::thread one = spawn_named("pellix-exporter", panicking(first));
    std::thread two = spawn_named("pellix-exporter", panicking(second));
    one.join();
    two.join();
    auto found = entries(pellix_testing::file_content(folder / "pellix.log"));
    ASSERT_EQ(found.size(), 2u);
    for (const std::string& entry : found)
        expect_entry(entry, "pellix-exporter", entry.find(first) != std::string::npos ? first : second);
    // Exactly one entry may hold the first message; which thread wrote first is left open.
    EXPECT_NE(found[0].find(first) != std::string::npos, found[1].find(first) != std::string::npos);
}

TEST(Crash, AnExceptionLeavingANamedThreadIsRecordedWhereTheThreadWasStarted)
{
    ScratchFolder folder;
    install_crash_handlers(folder / "pellix.log");
    // Linux keeps at most 15 bytes of a thread's name, so the full name in the entry cannot have
    // been read back from the system.
    spawn_named("a-thread-name-longer-than-fifteen-bytes", [] { throw std::runtime_error("no space left"); }).join();
    auto found = entries(pellix_testing::file_content(folder / "pellix.log"));
    ASSERT_EQ(found.size(), 1u);
    expect_entry(found[0], "a-thread-name-longer-than-fifteen-bytes", "uncaught exception: no space left");
}

// Runs `child` in a forked process and returns its wait status.
template <typename Body>
int in_child(Body child)
{
    // The child leaves by _exit. Returning would run the remaining tests a second time, and exit
    // would run the parent's exit handlers and flush its copied buffers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(Crash, AFatalSignalOnANamedThreadWritesItsEntryAndEndsTheProcessAsTheSignal)
{
    ScratchFolder folder;
    const int status = in_child([&] {
        install_crash_handlers(folder / "pellix.log");
        // raise signals the calling thread, so the entry must name this thread and not main.
        spawn_named("pellix-transcriber", [] { ::raise(SIGSEGV); }).join();
    });
    // After writing the entry the process must still die of the signal itself, not exit with a
    // code.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string log = pellix_testing::file_content(folder / "pellix.log");
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\S+ PANIC on thread 'pellix-transcriber': fatal signal SIGSEGV\n.+)")))
        << log;
}

TEST(Crash, AFailingSetupHookEndsTheRunWith101AndAnEntryOnMain)
{
    pellix_testing::require_display();
    ScratchFolder folder;
    const int status = in_child([&] {
        ::setenv("XDG_STATE_HOME", folder.path().c_str(), 1);
        // run has to end the child itself: if it returned, in_child would exit with 0 instead of
        // 101.
        run([](ShellContext&) -> pellix_core::Result<void> {
            return std::unexpected(pellix_core::CoreError::storage("library.sqlite is locked"));
        });
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    auto found = entries(pellix_testing::file_content(folder / "Pellix" / "pellix.log"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find(" PANIC on thread 'main': panicked at "), std::string::npos) << found[0];
    EXPECT_NE(found[0].find(":\nerror while running Pellix: Storage(\"library.sqlite is locked\")\n"), std::string::npos)
        << found[0];
}

TEST(Crash, LocalTimesCarryTheirOffsetAndOnlyTheFractionDigitsNeeded)
{
    struct Case {
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        long offset;
        const char* expected;
    };
    // Offsets are in seconds: 19,800 is five and a half hours, which takes 03:04:05 to 08:34:05.
    // The fraction has 0, 3, 6 or 9 digits, the fewest groups of three that lose nothing.
    const Case cases[] = {
        {1'767'323'045, 0, 0, "2026-01-02T03:04:05Z"},
        {1'767'323'045, 500'000'000, 3600, "2026-01-02T04:04:05.500+01:00"},
        {1'767'323'045, 123'456'000, -1800, "2026-01-02T02:34:05.123456-00:30"},
        {1'767'323'045, 123'456'789, 19'800, "2026-01-02T08:34:05.123456789+05:30"},
        // The offset moves the date back over a year's end.
        {1'767'225'600, 1'000'000, -3600, "2025-12-31T23:00:00.001-01:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(local_rfc3339(c.seconds, c.nanoseconds, c.offset), c.expected);
}

} // namespace
} // namespace pellix_desktop_lib::shell
