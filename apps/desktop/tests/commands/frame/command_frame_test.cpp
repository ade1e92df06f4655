// The command frame in the set-up application: arguments read before anything runs, work on the
// shell's blocking pool answered from there, and the main thread free meanwhile. The commands
// declared here sit beside the application's own, in one router.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "commands/frame/blocking_pool.hpp"
#include "commands/registry/commands.hpp"
#include "router/application_commands.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

using namespace std::chrono_literals;
using commands::frame::BlockingPool;
using commands::frame::Deferred;
using commands::registry::Arg;
using commands::registry::Command;
using commands::registry::CommandList;
using commands::registry::Fallible;
using commands::registry::no_docs;
using commands::registry::Runs;
using commands::registry::Value;
using error::CommandError;

using boom = Command<"boom", Runs::Async, Fallible<std::string>, no_docs>;
using hold_in_pool = Command<"hold_in_pool", Runs::Async, Fallible<std::string>, no_docs, Arg<"label", std::string>>;
using echo_async = Command<"echo_async", Runs::Async, Value<std::string>, no_docs, Arg<"text", std::string>>;
using count_calls = Command<"count_calls", Runs::Sync, Fallible<void>, no_docs, Arg<"count", std::uint32_t>, Arg<"scale", double>>;
using TestCommands = CommandList<boom, hold_in_pool, echo_async, count_calls>;

template <class... A, class... B>
CommandList<A..., B...> joined(CommandList<A...>, CommandList<B...>)
{
    return {};
}

// Pool work held until the test lets it go.
struct Gate {
    std::mutex lock;
    std::condition_variable wake;
    bool open = false; // guarded by lock
    int holding = 0; // guarded by lock

    void reset()
    {
        std::lock_guard held(lock);
        open = false;
        holding = 0;
    }
};
Gate gate;
std::atomic<int> counted{0};

Deferred<std::expected<std::string, CommandError>> boom_handler(const BlockingPool& pool)
{
    return commands::frame::run_on_blocking_pool(pool, boom::name, []() -> pellix_core::Result<std::string> {
        throw std::runtime_error("boom");
    });
}

Deferred<std::expected<std::string, CommandError>> hold_in_pool_handler(const BlockingPool& pool, std::string label)
{
    return commands::frame::run_on_blocking_pool(pool, hold_in_pool::name, [label]() -> pellix_core::Result<std::string> {
        std::unique_lock held(gate.lock);
        ++gate.holding;
        gate.wake.notify_all();
        // Bounded, so that a failing test cannot hold the pool for ever.
        if (!gate.wake.wait_for(held, 60s, [] { return gate.open; }))
            return std::unexpected(pellix_core::CoreError::platform("the gate never opened"));
        return "held " + label;
    });
}

std::string echo_async_handler(std::string text) { return text; }

std::expected<void, CommandError> count_calls_handler(std::uint32_t, double)
{
    ++counted;
    return {};
}

CommandAppOptions with_test_commands()
{
    CommandAppOptions options;
    options.table = [] {
        auto table = router::CommandTable::of(joined(commands::registry::cmd::AllCommands{}, TestCommands{}));
        router::attach_application_commands(table);
        table.attach(commands::registry::attach<boom>(&boom_handler));
        table.attach(commands::registry::attach<hold_in_pool>(&hold_in_pool_handler));
        table.attach(commands::registry::attach<echo_async>(&echo_async_handler));
        table.attach(commands::registry::attach<count_calls>(&count_calls_handler));
        return table;
    };
    return options;
}

class CommandFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        gate.reset();
        counted = 0;
        m_app = CommandApp::start(with_test_commands());
        ASSERT_TRUE(m_app);
    }
    void TearDown() override
    {
        {
            std::lock_guard held(gate.lock);
            gate.open = true;
        }
        gate.wake.notify_all();
        m_app.reset();
    }

    std::unique_ptr<CommandApp> m_app;
};

TEST_F(CommandFrameTest, AnArgumentThatCannotBeReadRunsNothing)
{
    struct Case {
        const char* name;
        const char* command;
        const char* args;
        const char* answer;
    };
    const Case cases[] = {
        {"a missing key", "count_calls", R"({"scale":1})",
            R"("invalid args `count` for command `count_calls`: command count_calls missing required key count")"},
        {"a wrong type", "count_calls", R"({"count":"3","scale":1})",
            R"("invalid args `count` for command `count_calls`: invalid type: string \"3\", expected u32")"},
        {"a fraction for a u32", "count_calls", R"({"count":3.5,"scale":1})",
            R"("invalid args `count` for command `count_calls`: invalid type: floating point `3.5`, expected u32")"},
        {"a whole float for a u32", "count_calls", R"({"count":7.0,"scale":1})",
            R"("invalid args `count` for command `count_calls`: invalid type: floating point `7.0`, expected u32")"},
        {"a negative u32", "count_calls", R"({"count":-1,"scale":1})",
            R"("invalid args `count` for command `count_calls`: invalid value: integer `-1`, expected u32")"},
        {"a u32 too large", "count_calls", R"({"count":4294967296,"scale":1})",
            R"("invalid args `count` for command `count_calls`: invalid value: integer `4294967296`, expected u32")"},
        // The first argument read, the second fails: still nothing runs.
        {"the later argument missing", "count_calls", R"({"count":3})",
            R"("invalid args `scale` for command `count_calls`: command count_calls missing required key scale")"},
        {"a key given twice", "count_calls", R"({"count":1,"count":2,"scale":1})",
            R"("invalid args `count` for command `count_calls`: duplicate field `count`")"},
        // A number beyond a double never reaches the command: the body is refused whole.
        {"a number beyond a double", "count_calls", R"({"count":1,"scale":1e400})",
            R"("the arguments are not JSON: number overflow parsing '1e400'")"},
        {"a kind of another case", "request_permission", R"({"kind":"Camera"})",
            R"("invalid args `kind` for command `request_permission`: unknown variant `Camera`, expected one of `screenRecording`, `microphone`, `camera`, `accessibility`, `inputMonitoring`, `speechRecognition`, `audioCapture`")"},
        {"settings of a wrong type", "update_settings", R"({"settings":"defaults"})",
            R"("invalid args `settings` for command `update_settings`: invalid type: string \"defaults\", expected struct AppSettings")"},
    };
    const Snapshot before = m_app->snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = m_app->invoke(c.command, c.args);
        EXPECT_EQ(answer.outcome, bridge::ReplyOutcome::Reject);
        EXPECT_EQ(answer.json, c.answer);
    }
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(m_app->snapshot(), before);
    EXPECT_TRUE(m_app->events().empty());
    // The same command runs once its arguments read: a float argument takes a JSON integer.
    EXPECT_EQ(m_app->call("count_calls", R"({"count":3,"scale":2})"), "null");
    EXPECT_EQ(counted, 1);
}

TEST_F(CommandFrameTest, WorkThatThrowsInThePoolAnswersAPlatformError)
{
    EXPECT_EQ(m_app->call("boom"), R"({"message":"platform error: blocking task boom failed: boom"})");
    // The pool is whole afterwards.
    EXPECT_EQ(m_app->call("echo_async", R"({"text":"after"})"), R"("after")");
}

TEST_F(CommandFrameTest, APoolHeldByEightLeavesTheOtherCommandsAnswering)
{
    std::vector<PendingCall> held;
    for (int n = 0; n < 8; ++n)
        held.push_back(m_app->send("hold_in_pool", fmt::format(R"({{"label":"{}"}})", n)));
    {
        // The pool's four threads are all taken, and four more wait behind them.
        std::unique_lock locked(gate.lock);
        ASSERT_TRUE(gate.wake.wait_for(locked, 60s, [] { return gate.holding == 4; })) << gate.holding;
    }
    // A sync command on the main thread, and an asynchronous one on the runtime's task threads,
    // which no pool work keeps waiting.
    EXPECT_TRUE(m_app->call("get_settings").starts_with(R"({"recordingsDir":null,)"));
    EXPECT_EQ(m_app->call("echo_async", R"({"text":"meanwhile"})"), R"("meanwhile")");
    for (const PendingCall& call : held)
        EXPECT_FALSE(call.answered());
    {
        std::lock_guard locked(gate.lock);
        EXPECT_EQ(gate.holding, 4);
        gate.open = true;
    }
    gate.wake.notify_all();
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(m_app->wait(held[static_cast<std::size_t>(n)]).json, fmt::format(R"("held {}")", n));
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
