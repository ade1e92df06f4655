// The router over commands declared by the test: matching, the plain-string and object answers,
// the state it takes, and asynchronous commands answered in the order they finish.

#include "router/command_router.hpp"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/event_registry.hpp"
#include "pellix_core/json/parse.hpp"
#include "router/application_commands.hpp"
#include "state/app_state.hpp"

namespace pellix_desktop_lib::router {
namespace {

using namespace std::chrono_literals;
using commands::registry::Arg;
using commands::registry::Command;
using commands::registry::CommandList;
using commands::registry::Fallible;
using commands::registry::no_docs;
using commands::registry::Nothing;
using commands::registry::Value;
using error::CommandError;
using pellix_core::json::Node;

using sized = Command<"sized", Runs::Sync, Fallible<void>, no_docs, Arg<"window_id", std::uint32_t>, Arg<"title", std::optional<std::string>>>;
using bad_text = Command<"bad_text", Runs::Sync, Value<std::string>, no_docs>;
using needs_state = Command<"needs_state", Runs::Sync, Nothing, no_docs>;
using wait_then_echo = Command<"wait_then_echo", Runs::Async, Value<std::string>, no_docs, Arg<"ms", std::uint32_t>, Arg<"text", std::string>>;
using not_built = Command<"not_built", Runs::Sync, Nothing, no_docs>;
using TestCommands = CommandList<sized, bad_text, needs_state, wait_then_echo, not_built>;

std::expected<void, CommandError> sized_handler(std::uint32_t, std::optional<std::string> title)
{
    // An absent title is an empty optional, which does not equal "", so leaving it out or sending
    // null passes; a title that is present but empty fails. This is the one failure here that
    // comes from a handler and not from the router.
    if (title == "")
        return std::unexpected(error::command_error_from_core(pellix_core::CoreError::invalid_input("title cannot be empty")));
    return {};
}

// Neither byte can occur in valid UTF-8, so the handler itself succeeds and the failure arises
// when its result is written as JSON.
std::string bad_text_handler() { return "\xff\xfe"; }

// The fixture puts no state into `m_managed`, so the router refuses the call before it gets here.
void needs_state_handler(state::AppState&) { }

std::string wait_then_echo_handler(std::uint32_t ms, std::string text)
{
    // Sleeps on whichever thread runs the command, so `ms` decides the order in which calls
    // finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return text;
}

// Fills the router's place for window control. The commands declared by this test open no windows,
// so the methods do nothing and the capture bar reports success.
class NoWindows final : public WindowControl {
public:
    void close_window(std::string) override { }
    void show_main_window_unless_open(std::string) override { }
    void show_main_window() override { }
    void hide_main_window() override { }
    bool has_window(std::string_view) const override { return false; }
    pellix_core::Result<void> show_capture_bar(const std::optional<std::string>&) override { return {}; }
    void create_window(std::string, std::string, windows::WindowAttributes, std::optional<windows::Position>) override { }
    void place_window(std::string, windows::Position, int, int) override { }
};

// Must not return, as its declaration promises, so it aborts after noting the message as a test
// failure.
[[noreturn]] void stop_for_test(std::string_view message)
{
    ADD_FAILURE() << message;
    std::abort();
}

// One answer as the page would get it: the outcome and the JSON text. Both must match for
// equality, and `PrintTo` makes a failed comparison readable, for instance as "resolve null".
struct Settled {
    bridge::ReplyOutcome outcome;
    std::string json;
    friend bool operator==(const Settled&, const Settled&) = default;
    friend void PrintTo(const Settled& settled, std::ostream* out)
    {
        *out << (settled.outcome == bridge::ReplyOutcome::Resolve ? "resolve " : "reject ") << settled.json;
    }
};

// Builds a router over the five test commands and gathers the answers. A test makes an
// `invocation`, routes it, and reads `settled()`, to which the invocation's reply has added its
// outcome, from the calling thread or from a task's.
class CommandRouterTest : public testing::Test {
protected:
    CommandRouterTest()
    {
        EXPECT_TRUE(bridge::register_ui_events(m_registry).has_value());
        // Declares all five names; the four `attach` calls below leave `not_built` without a
        // handler, which the test of unhandled commands relies on.
        CommandTable table = CommandTable::of(TestCommands{});
        table.attach(commands::registry::attach<sized>(&sized_handler));
        table.attach(commands::registry::attach<bad_text>(&bad_text_handler));
        table.attach(commands::registry::attach<needs_state>(&needs_state_handler));
        table.attach(commands::registry::attach<wait_then_echo>(&wait_then_echo_handler));
        // Built last, because the finished table is moved into it. Each task the router hands out
        // gets a thread of its own, kept for the destructor to join, while the blocking pool runs
        // its work at once on the calling thread.
        m_router.emplace(std::move(table), RouterServices{m_managed, m_windows, m_events, [this](std::function<void()> task) {
            std::lock_guard locked(m_lock);
            m_tasks.emplace_back(std::move(task));
        }, {}, commands::frame::BlockingPool([](std::function<void()> work) { work(); })});
    }
    ~CommandRouterTest() override
    {
        // The threads write to `m_settled` and take `m_lock`, so they must end before the members
        // go, and a thread destroyed unjoined would end the program. The lock is not held here: a
        // finishing task needs it to note its answer, and joining under it would wait for ever.
        for (std::thread& task : m_tasks)
            task.join();
    }

    bridge::Invocation invocation(std::string command, bridge::InvocationBody body)
    {
        // The reply may be settled on a task's thread, hence the lock. The answers of all
        // invocations go into one list, in the order they arrive.
        return {command, std::move(body), "main", bridge::Reply(command, [this](bridge::ReplyOutcome outcome, std::string json) {
                    std::lock_guard locked(m_lock);
                    m_settled.push_back({outcome, std::move(json)});
                })};
    }

    static bridge::InvocationBody json(std::string_view text)
    {
        // As the page bridge reads a body: document order, a repeated key kept.
        auto parsed = pellix_core::json::parse(text);
        // A mistyped body in a test is reported with its text, and an empty node stands in so that
        // the test can go on.
        EXPECT_TRUE(parsed.has_value()) << text;
        return parsed ? std::move(*parsed) : Node();
    }

    std::vector<Settled> settled()
    {
        // Copied under the lock, so that `front()`, `back()` and searches work on a list that no
        // longer changes.
        std::lock_guard locked(m_lock);
        return m_settled;
    }

    // Left empty on purpose: the case of the missing application state depends on it.
    state::ManagedState m_managed;
    NoWindows m_windows;
    bridge::EventRegistry m_registry;
    bridge::EventEmitter m_events{m_registry, stop_for_test};
    // Optional because the table must be filled before the router can be made. It is declared
    // after the state, the windows and the events it is given, so it is destroyed before them.
    std::optional<CommandRouter> m_router;
    std::mutex m_lock;
    std::vector<std::thread> m_tasks; // guarded by m_lock
    std::vector<Settled> m_settled; // guarded by m_lock
};

constexpr auto resolve = bridge::ReplyOutcome::Resolve;
constexpr auto reject = bridge::ReplyOutcome::Reject;

TEST_F(CommandRouterTest, AnswersArgumentFailuresAsTextAndCommandFailuresAsObjects)
{
    // A body with no keys. `sized` fails on it at its first argument, while `bad_text` takes no
    // arguments, so its handler still runs and the answer concerns its text and not the body.
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    struct Case {
        const char* name;
        const char* command;
        bridge::InvocationBody body;
        Settled answer;
    };
    // The expected JSON tells the two kinds of failure apart: a quoted string when the router or
    // the writer refuses, an object with `message` when the handler does. The number out of range
    // is 4294967296, which is 2^32 and so one more than the largest u32, 4294967295. Of the faulty
    // bodies for `sized`, each names `windowId`, the first argument, as the one at fault.
    const Case cases[] = {
        {"the arguments by their camel-case keys", "sized", json(R"({"windowId":5,"title":"A"})"), {resolve, "null"}},
        {"an optional argument left out", "sized", json(R"({"windowId":5})"), {resolve, "null"}},
        {"an optional argument as null", "sized", json(R"({"windowId":5,"title":null})"), {resolve, "null"}},
        {"extra keys are ignored", "sized", json(R"({"windowId":5,"other":[1]})"), {resolve, "null"}},
        {"the command's own failure", "sized", json(R"({"windowId":5,"title":""})"),
            {reject, R"({"message":"invalid input: title cannot be empty"})"}},
        // Failures before the command runs are plain strings.
        {"a missing key", "sized", json("{}"),
            {reject, R"("invalid args `windowId` for command `sized`: command sized missing required key windowId")"}},
        {"the snake-case name is not the key", "sized", json(R"({"window_id":5})"),
            {reject, R"("invalid args `windowId` for command `sized`: command sized missing required key windowId")"}},
        {"an integer given as text", "sized", json(R"({"windowId":"5"})"),
            {reject, R"("invalid args `windowId` for command `sized`: invalid type: string \"5\", expected u32")"}},
        {"an integer out of range", "sized", json(R"({"windowId":4294967296})"),
            {reject, R"("invalid args `windowId` for command `sized`: invalid value: integer `4294967296`, expected u32")"}},
        {"a key given twice", "sized", json(R"({"windowId":5,"windowId":6})"),
            {reject, R"("invalid args `windowId` for command `sized`: duplicate field `windowId`")"}},
        {"bytes for a command with arguments", "sized", bytes,
            {reject, R"("invalid args `windowId` for command `sized`: command sized expected a value for key windowId but the IPC call used a bytes payload")"}},
        {"a result the writer refuses", "bad_text", json("{}"),
            {reject, R"("text is not valid UTF-8")"}},
        {"bytes for a command without arguments", "bad_text", bytes,
            {reject, R"("text is not valid UTF-8")"}},
        {"no application state", "needs_state", json("{}"),
            {reject, R"("state not managed for field `state` on command `needs_state`. You must call `.manage()` before using this command")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answers of earlier cases stay in the list, so each case is checked by growth of
        // exactly one. This is asserted because `back()` would otherwise show the previous case's
        // answer.
        const std::size_t before = settled().size();
        auto call = invocation(c.command, c.body);
        // True means that the router took the call, not that the command succeeded: the rejected
        // cases return it as well.
        EXPECT_TRUE(m_router->route_invocation(call));
        ASSERT_EQ(settled().size(), before + 1) << "answered within the call";
        EXPECT_EQ(settled().back(), c.answer);
    }
}

TEST_F(CommandRouterTest, LeavesUnknownNamesAndCommandsWithoutHandlersToTheShell)
{
    // Near misses of `sized` in case, surrounding spaces and length, then a hyphenated name, the
    // empty name and one longer than the declared names. `not_built` differs from these: it is
    // declared, but has no handler.
    for (const char* name : {"Sized", "sized ", " sized", "SIZED", "size", "sized_", "wait-then-echo", "", "not_built",
             "a name much longer than any command that the router could ever have been given"}) {
        SCOPED_TRACE(name);
        auto call = invocation(name, json("{}"));
        EXPECT_FALSE(m_router->route_invocation(call));
        EXPECT_FALSE(call.reply.settled()) << "the reply stays the shell's";
        // Settles the reply the router left alone, as the shell would, so every call here ends
        // with an answer.
        bridge::reject_unhandled(call);
    }
    // The first answer belongs to "Sized", the first name in the list, and repeats the name as it
    // was sent.
    EXPECT_EQ(settled().front(), (Settled{reject, R"("Command Sized not found")"}));
}

TEST_F(CommandRouterTest, AsynchronousCommandsAnswerInTheOrderTheyFinish)
{
    auto slow = invocation("wait_then_echo", json(R"({"ms":400,"text":"slow"})"));
    auto quick = invocation("wait_then_echo", json(R"({"ms":0,"text":"quick"})"));
    // Lacks `text`, so it is refused while its arguments are read and `wait_then_echo_handler`
    // does not run for it.
    auto refused = invocation("wait_then_echo", json(R"({"ms":0})"));
    EXPECT_TRUE(m_router->route_invocation(slow));
    EXPECT_TRUE(m_router->route_invocation(quick));
    EXPECT_TRUE(m_router->route_invocation(refused));
    // Taken directly after routing, when the slow command still has most of its 400 ms to sleep.
    // The quick ones may already be in the list, so only the slow answer is ruled out.
    const std::vector<Settled> at_return = settled();
    EXPECT_EQ(std::ranges::count(at_return, Settled{resolve, R"("slow")"}), 0) << "answered later, not in the call";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Ends at the third answer or at the deadline; the count asserted below tells which, and keeps
    // `back()` from being read on an incomplete list.
    while (settled().size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    const std::vector<Settled> answers = settled();
    ASSERT_EQ(answers.size(), 3u);
    // The two quick ones may finish in either order; the slow one comes last.
    EXPECT_EQ(answers.back(), (Settled{resolve, R"("slow")"}));
    EXPECT_NE(std::ranges::find(answers, Settled{resolve, R"("quick")"}), answers.end());
    EXPECT_NE(std::ranges::find(answers,
                  Settled{reject, R"("invalid args `text` for command `wait_then_echo`: command wait_then_echo missing required key text")"}),
        answers.end());
}

// Every name of the application's table is matched; the commands carried out here are handled
// even before their handlers exist elsewhere, the others are the shell's until then.
TEST(ApplicationCommandTable, MatchesEveryDeclaredNameExactly)
{
    // The application's own table as it is built, with nothing attached by this test, so a handler
    // found here comes from the table itself.
    const CommandTable table = application_command_table();
    struct Case {
        const char* name;
        bool declared;
        bool handled;
    };
    const Case cases[] = {
        {"app_info", true, true},
        {"open_website", true, true},
        {"request_permission", true, true},
        {"open_permission_settings", true, true},
        {"open_recordings_folder", true, true},
        {"take_recovered_recordings", true, true},
        {"confirm_countdown", true, true},
        {"dismiss_call_prompt", true, true},
        {"submit_area_selection", true, true},
        {"update_status", true, true},
        {"check_for_updates", true, true},
        {"install_update", true, true},
        {"restart_to_update", true, true},
        {"rename_recording", true, true},
        {"list_capture_targets", true, true},
        {"resize_window", true, true},
        {"active_calls", true, true},
        {"record_call", true, true},
        {"App_info", false, false},
        {"app_info ", false, false},
        {"app-info", false, false},
        {"app_inf", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = table.match(c.name);
        EXPECT_EQ(entry.has_value(), c.declared);
        // `handled` matters for declared names alone; for the others there is no entry to look
        // into.
        if (entry) {
            EXPECT_EQ(entry->handler != nullptr, c.handled);
        }
    }
    // The length of 9 takes in the zero byte after the eight letters of "app_info". Matching must
    // compare the whole view: one that stopped at the zero byte would accept this name.
    EXPECT_EQ(table.match(std::string_view("app_info\0", 9)), std::nullopt);
    // How a command runs is part of its declaration, and these two differ from the Sync and Async
    // of the test's own commands. Both names are matched in the cases above, so the entries can be
    // read directly.
    EXPECT_EQ(table.match("take_recovered_recordings")->runs, Runs::Inline);
    EXPECT_EQ(table.match("resize_window")->runs, Runs::RouterAsync);
}

} // namespace
} // namespace pellix_desktop_lib::router
