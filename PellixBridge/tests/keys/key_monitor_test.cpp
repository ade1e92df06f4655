/*
 * Runs the key monitor against a private X server, presses keys there with xdotool and checks the
 * texts handed to the callback. The fixture starts the server and points DISPLAY at it before a
 * test calls pellix_keys_start, and stops the monitor afterwards. Callbacks arrive on the
 * monitor's thread, so Received collects them under a lock and lets the test thread wait for a
 * number of them. The later tests cover the start and stop contract and check that typed
 * characters stay out of the logs.
 */
#include "keys/key_monitor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>
// xkb.h names a field `explicit`, which C++ reserves; renamed for this file only, it stays
// unused here.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "PellixBridge.h"
#include "pellix_core/log/log.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/reply.hpp"
#include "pellix_testing/display_tool.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_bridge::keys {
namespace {

namespace x11 = pellix_platform::x11;
using pellix_testing::PrivateDisplay;
using pellix_testing::ScopedEnvironment;
using namespace std::chrono_literals;

// Texts a monitor reported, in order, from the monitor thread.
class Received {
public:
    // Fits the plain callback type; the context is the Received whose address was given to
    // pellix_keys_start.
    static void record(const char* text, void* context) { static_cast<Received*>(context)->add(text); }

    void add(const char* text)
    {
        const std::lock_guard lock(m_mutex);
        // Makes a string of its own, so the caller's buffer is not needed after the callback
        // returns.
        m_texts.emplace_back(text);
        m_changed.notify_all();
    }

    // Waits up to five seconds for `count` texts, then a little more for any that should not come.
    std::vector<std::string> wait_for(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 5s, [&] { return m_texts.size() >= count; });
        // Returns early only if a text too many arrives, so a correct run spends the full 200 ms
        // here. The extra text is then part of the result and makes the comparison fail.
        m_changed.wait_for(lock, 200ms, [&] { return m_texts.size() > count; });
        return m_texts;
    }

    // Takes what has arrived so far without waiting, so it proves an absence only after the caller
    // has given the keys time to arrive.
    std::vector<std::string> texts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_texts;
};

// A display of the test's own: the key presses injected here would reach every other test on the
// shared server.
class KeyMonitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        pellix_testing::require_display();
        // The order matters: the server's name is known only once it runs, and DISPLAY has to hold
        // that name before a test starts the monitor.
        auto started = PrivateDisplay::start();
        ASSERT_TRUE(started) << started.error();
        m_display = std::make_unique<PrivateDisplay>(std::move(*started));
        m_environment = std::make_unique<ScopedEnvironment>("DISPLAY", m_display->name());
    }

    // Runs even after a fatal assertion, so no monitor is carried into the next test, and it runs
    // while the private display still exists.
    void TearDown() override { pellix_keys_stop(); }

    void xdotool(std::vector<std::string> arguments) const { run_tool("xdotool", std::move(arguments)); }

    void run_tool(const std::string& tool, std::vector<std::string> arguments) const
    {
        // The runner takes a whole command line, with the program's name first.
        arguments.insert(arguments.begin(), tool);
        auto ran = pellix_testing::run_display_tool(std::move(arguments), m_display->name());
        // A fatal assertion only leaves this helper: the test is marked failed but its next line
        // still runs.
        ASSERT_TRUE(ran) << ran.error();
    }

    // Locks the core keyboard to layout `group` (0 the first), as a layout switch key does.
    void lock_layout(std::uint8_t group) const
    {
        auto connection = x11::Connection::open();
        ASSERT_TRUE(connection) << connection.error().display();
        xcb_connection_t* raw = connection->raw();
        // The server rejects other XKB requests from a client that has not first agreed on a
        // version.
        auto agreed = x11::wait_reply(raw, xcb_xkb_use_extension(raw, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
            xcb_xkb_use_extension_reply, "xkb_use_extension");
        ASSERT_TRUE(agreed && (*agreed)->supported);
        // The zero masks leave modifier locks and latches alone; only the locked group changes.
        auto locked = x11::check_request(raw,
            xcb_xkb_latch_lock_state_checked(raw, XCB_XKB_ID_USE_CORE_KBD, 0, 0, true, group, 0, false, 0),
            "xkb_latch_lock_state");
        ASSERT_TRUE(locked) << locked.error().display();
    }

    std::unique_ptr<PrivateDisplay> m_display;
    // Declared after the display so that it is destroyed first: DISPLAY is restored before the
    // server it names goes away.
    std::unique_ptr<ScopedEnvironment> m_environment;
};

// Each inner list is the argument list of one xdotool run, made in order; `expected` holds the
// texts of all runs together.
struct TypingCase {
    const char* name;
    std::vector<std::vector<std::string>> xdotool_runs;
    std::vector<std::string> expected;
};

TEST_F(KeyMonitorTest, ReportsShortcutsAndTypingAsTheyHappen)
{
    // Modifier presses report nothing themselves: super+shift+s puts three keys down but gives one
    // text. Typed letters give one empty text each, so `hello` adds five to make six.
    const std::vector<TypingCase> cases = {
        {"shortcut then a typed word",
            {{"key", "super+shift+s"}, {"type", "hello"}},
            {"⇧⌘S", "", "", "", "", ""}},
        {"control option arrow", {{"key", "ctrl+alt+Left"}}, {"⌃⌥←"}},
        {"command space", {{"key", "super+space"}}, {"⌘Space"}},
        {"command tab, shift tab", {{"key", "super+Tab"}, {"key", "shift+Tab"}}, {"⌘⇥", ""}},
        {"f5 alone, then with control", {{"key", "F5"}, {"key", "ctrl+F5"}}, {"", "⌃F5"}},
        {"shift letter is typing", {{"key", "shift+a"}}, {""}},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row, so texts from one row cannot count towards the next.
        Received received;
        ASSERT_TRUE(pellix_keys_start(&Received::record, &received));
        for (const auto& run : c.xdotool_runs)
            xdotool(run);
        EXPECT_EQ(received.wait_for(c.expected.size()), c.expected);
        // Stops before `received` leaves scope, since the monitor holds its address.
        pellix_keys_stop();
    }
}

// Keycode 24 is Q in the us layout and A in the fr one. It is pressed by its code: by its keysym,
// xdotool would pick whichever key gives that keysym in the active layout.
TEST_F(KeyMonitorTest, ShortcutIsWrittenWithTheActiveLayoutsCharacter)
{
    run_tool("setxkbmap", {"-layout", "us,fr"});
    struct LayoutCase {
        const char* name;
        std::uint8_t group;
        std::string expected;
    };
    // Switched back and forth under one monitor, which must follow each switch.
    const std::vector<LayoutCase> cases = {
        {"first layout", 0, "⌃Q"},
        {"second layout locked", 1, "⌃A"},
        {"first layout again", 0, "⌃Q"},
    };
    Received received;
    ASSERT_TRUE(pellix_keys_start(&Received::record, &received));
    // The texts pile up over the rounds, so round `index` waits for index + 1 of them and judges
    // the last. The third round waits for three and expects ⌃Q again.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const LayoutCase& c = cases[index];
        SCOPED_TRACE(c.name);
        lock_layout(c.group);
        xdotool({"key", "ctrl+24"});
        const std::vector<std::string> texts = received.wait_for(index + 1);
        // Fatal, as back() on an empty list is undefined; it also catches a press reported twice.
        ASSERT_EQ(texts.size(), index + 1);
        EXPECT_EQ(texts.back(), c.expected);
    }
}

TEST_F(KeyMonitorTest, HeldShortcutIsReportedOnce)
{
    Received received;
    ASSERT_TRUE(pellix_keys_start(&Received::record, &received));
    xdotool({"keydown", "super+z"});
    // Longer than the X server's usual delay before auto-repeat, so repeats do occur and have to
    // be filtered out. The release and second press then show that the shortcut is reported again
    // once it was let go.
    std::this_thread::sleep_for(1200ms);
    xdotool({"keyup", "super+z"});
    xdotool({"key", "super+z"});
    EXPECT_EQ(received.wait_for(2), (std::vector<std::string>{"⌘Z", "⌘Z"}));
}

TEST_F(KeyMonitorTest, SecondStartReplacesTheFirstMonitor)
{
    Received first;
    Received second;
    ASSERT_TRUE(pellix_keys_start(&Received::record, &first));
    ASSERT_TRUE(pellix_keys_start(&Received::record, &second));
    xdotool({"key", "super+c"});
    EXPECT_EQ(second.wait_for(1), std::vector<std::string>{"⌘C"});
    // By now wait_for has also spent its extra 200 ms, time in which a first monitor still running
    // would have reported the key.
    EXPECT_TRUE(first.texts().empty());
}

// The back end frees the callback's context right after stop returns.
TEST_F(KeyMonitorTest, NoCallbackRunsAfterStopReturns)
{
    // Atomic because the monitor thread writes both while the test thread reads them.
    struct Counter {
        std::atomic<int> calls{0};
        std::atomic<bool> inside{false};
    } counter;
    const auto count = [](const char*, void* context) {
        auto* counting = static_cast<Counter*>(context);
        counting->inside = true;
        // A slow callback makes a stop that does not wait for it show.
        std::this_thread::sleep_for(20ms);
        // Counted after the sleep, so `calls` is the number of finished callbacks and `inside`
        // covers the one in progress.
        ++counting->calls;
        counting->inside = false;
    };
    ASSERT_TRUE(pellix_keys_start(count, &counter));
    // Typed from a second thread so that stop lands in mid-stream. At 20 ms a callback the 43
    // characters need about 860 ms, while the loop below goes on after three, at roughly 60 ms,
    // leaving plenty still to come.
    std::thread typing([this] { xdotool({"type", "--delay", "5", "the quick brown fox jumps over the lazy dog"}); });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (counter.calls < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    pellix_keys_stop();
    EXPECT_FALSE(counter.inside);
    // Taken as soon as stop returns; typing then finishes and 200 ms more pass, so any later
    // callback would raise the count above this value.
    const int at_stop = counter.calls;
    typing.join();
    std::this_thread::sleep_for(200ms);
    EXPECT_GE(at_stop, 3);
    EXPECT_EQ(counter.calls, at_stop);
}

TEST_F(KeyMonitorTest, StopFromTheCallbackEndsTheMonitorWithoutWaitingForItself)
{
    struct Stopping {
        std::atomic<int> calls{0};
        std::atomic<bool> returned{false};
    } stopping;
    ASSERT_TRUE(pellix_keys_start(
        [](const char*, void* context) {
            auto* state = static_cast<Stopping*>(context);
            ++state->calls;
            // Runs on the monitor's own thread, where waiting for that thread to end would never
            // finish. `returned` is set only if the call comes back.
            pellix_keys_stop();
            state->returned = true;
        },
        &stopping));
    xdotool({"type", "abc"});
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!stopping.returned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(stopping.returned);
    // Three letters were typed, but the first callback stopped the monitor, so the other two must
    // not be reported.
    EXPECT_EQ(stopping.calls, 1);

    // The module holds no monitor any more, and takes a new one.
    pellix_keys_stop();
    Received received;
    ASSERT_TRUE(pellix_keys_start(&Received::record, &received));
    xdotool({"key", "super+v"});
    EXPECT_EQ(received.wait_for(1), std::vector<std::string>{"⌘V"});
}

// Stop may be called before any start and twice in a row, and such calls must not keep a later
// start from succeeding.
TEST_F(KeyMonitorTest, StopWithoutMonitorDoesNothing)
{
    pellix_keys_stop();
    pellix_keys_stop();
    Received received;
    ASSERT_TRUE(pellix_keys_start(&Received::record, &received));
    pellix_keys_stop();
    pellix_keys_stop();
    xdotool({"key", "super+x"});
    // No text is expected, so there is no count to wait for; a fixed pause gives a stray one time
    // to arrive.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(received.texts().empty());
}

// Needs no private display, as no key is pressed. A working display is required first, so that the
// refusal of a null callback cannot be put down to a missing one.
TEST(KeyMonitorStart, RefusesWithoutDisplayOrCallback)
{
    pellix_testing::require_display();
    Received received;
    EXPECT_FALSE(pellix_keys_start(nullptr, &received));
    ScopedEnvironment absent("DISPLAY", std::string(pellix_testing::absent_display));
    EXPECT_FALSE(pellix_keys_start(&Received::record, &received));
    ScopedEnvironment unset("DISPLAY", std::nullopt);
    EXPECT_FALSE(pellix_keys_start(&Received::record, &received));
    pellix_keys_stop();
}

// Standard error, redirected to a file for the life of the object.
class CapturedStandardError {
public:
    CapturedStandardError()
        : m_file(std::tmpfile())
        , m_saved(::dup(STDERR_FILENO))
    {
        // Sends text already buffered to the old target before the descriptor is switched, so it
        // does not end up in the capture.
        std::fflush(stderr);
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~CapturedStandardError()
    {
        restore();
        std::fclose(m_file);
    }

    std::string text()
    {
        // Ends the capture: the flush inside moves pending text into the file before it is rewound
        // and read. Later output goes to the real standard error.
        restore();
        std::rewind(m_file);
        std::string contents;
        char buffer[4096];
        for (std::size_t read = 0; (read = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            contents.append(buffer, read);
        return contents;
    }

private:
    // Called by both text() and the destructor; -1 marks the saved descriptor as used up, so the
    // second call does nothing.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    std::FILE* m_file;
    int m_saved;
};

TEST_F(KeyMonitorTest, TypedTextReachesNoLog)
{
    // Upper-case letters and symbols: the module's log lines are lower-case phrases, so any of
    // these in a log line can only have come from the keys.
    const std::string password = "QJZV#%KW";
    // Lets the most detailed level through, so that a leak in a trace line is caught too.
    pellix_core::log::set_filter("trace");
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink installed(sink);
    CapturedStandardError standard_error;

    Received received;
    ASSERT_TRUE(pellix_keys_start(&Received::record, &received));
    xdotool({"type", password});
    // Eight empty texts show that the eight presses did reach the monitor; without this, clean
    // logs could just mean that nothing was typed.
    EXPECT_EQ(received.wait_for(password.size()), std::vector<std::string>(password.size(), ""));
    pellix_keys_stop();

    const std::string errors = standard_error.text();
    for (const auto& record : sink->records()) {
        std::string line = record.target + " " + record.message;
        for (const auto& field : record.fields)
            line += " " + field.key + "=" + field.value;
        SCOPED_TRACE(line);
        // Looks for any single character of the password, not the whole word, so a line naming
        // just one key, such as `key=Q`, already fails.
        EXPECT_EQ(line.find_first_of(password), std::string::npos);
    }
    EXPECT_EQ(errors.find_first_of(password), std::string::npos) << errors;
}

} // namespace
} // namespace pellix_bridge::keys
