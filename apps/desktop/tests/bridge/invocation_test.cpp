// Replies settle once, from any thread; one dropped unanswered still answers the page.

#include "bridge/invocation.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::bridge {
namespace {

struct Settled {
    ReplyOutcome outcome;
    std::string json;
    friend bool operator==(const Settled&, const Settled&) = default;
};

// The callback holds a reference to the vector, and a reply may still answer from its destructor.
// The vector must therefore be declared before the reply, as each test here does, so that it is
// destroyed later.
Reply recording(std::string command, std::vector<Settled>& into)
{
    return Reply(std::move(command), [&into](ReplyOutcome outcome, std::string json) { into.push_back({outcome, std::move(json)}); });
}

TEST(Reply, SettlesOnceWhateverIsCalledAfter)
{
    std::vector<Settled> settled;
    {
        // The inner block destroys the reply before the list is compared, so a second answer from
        // the destructor would show up as well.
        Reply reply = recording("echo", settled);
        reply.resolve(R"({"a":1})");
        reply.reject_with_text("late");
        reply.resolve("2");
        EXPECT_TRUE(reply.settled());
    }
    EXPECT_EQ(settled, (std::vector<Settled>{{ReplyOutcome::Resolve, R"({"a":1})"}}));
}

TEST(Reply, ADroppedReplyRejectsWithAPlainStringAndAWarning)
{
    auto capture = std::make_shared<pellix_core::log::CaptureSink>();
    // Must be in place before the replies are dropped, because the warning is logged at that
    // moment.
    pellix_core::log::ScopedSink installed(capture);
    std::vector<Settled> settled;
    {
        Reply first = recording("get_recording", settled);
        // Moving hands the duty on: only the last owner answers, once.
        Reply second = std::move(first);
        Reply third = recording("list_recordings", settled);
        third = std::move(second); // the reply third held is dropped here
    }
    // list_recordings comes first: the move assignment drops it while the block is still running,
    // and get_recording is answered when third is destroyed at the end. The emptied first and
    // second add nothing.
    EXPECT_EQ(settled, (std::vector<Settled>{{ReplyOutcome::Reject, R"("command list_recordings was not answered")"},
                           {ReplyOutcome::Reject, R"("command get_recording was not answered")"}}));
    std::vector<std::string> commands;
    for (const auto& record : capture->records()) {
        if (record.message == "command was not answered")
            commands.push_back(record.field("cmd"));
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"list_recordings", "get_recording"}));
}

TEST(Reply, AnotherThreadMaySettle)
{
    std::vector<Settled> settled;
    Reply reply = recording("app_info", settled);
    // The lambda owns the reply and is mutable because settling changes it. join finishes before
    // the list is read, so the two threads do not touch it at the same time.
    std::thread([reply = std::move(reply)]() mutable { reply.reject(R"({"message":"no"})"); }).join();
    EXPECT_EQ(settled, (std::vector<Settled>{{ReplyOutcome::Reject, R"({"message":"no"})"}}));
}

TEST(Invocation, AnUnhandledCommandIsRejectedByName)
{
    std::vector<Settled> settled;
    Invocation invocation{"x", pellix_core::json::Node::object(), "main", recording("x", settled)};
    reject_unhandled(invocation);
    // Compared while the invocation is still alive, so the answer comes from reject_unhandled and
    // not from a dropped reply.
    EXPECT_EQ(settled, (std::vector<Settled>{{ReplyOutcome::Reject, R"("Command x not found")"}}));
}

} // namespace
} // namespace pellix_desktop_lib::bridge
