#pragma once

// A page's call of a command as the shell hands it over: the command's name, its body, the label
// of the window whose view sent it (taken from the view, never from the page) and the reply.
//
// The shell calls the one invoke handler on the main thread. A handler that does not know the
// command answers false and leaves the reply alone; the shell then rejects it with "Command
// {name} not found". Otherwise the reply is the handler's: it may move it to any thread and
// settle it there, once.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "pellix_core/json/node.hpp"

namespace pellix_desktop_lib::bridge {

enum class ReplyOutcome {
    Resolve,
    Reject,
};

// Settles a call once, from any thread, with a JSON text: a value to resolve with, or one to
// reject with (an object such as {"message": …}, or a plain string; the page keeps them apart).
// A reply dropped unsettled rejects with the plain string "command {name} was not answered" and
// logs a warning, so no page call waits for ever.
class Reply {
public:
    // Called once, on the thread that settles; it must accept any thread.
    using Settle = std::function<void(ReplyOutcome outcome, std::string json)>;

    Reply(std::string command, Settle settle);
    Reply(Reply&& other) noexcept;
    Reply& operator=(Reply&& other) noexcept;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    void resolve(std::string json);
    void reject(std::string json);
    // Rejects with `text` as a JSON string.
    void reject_with_text(std::string_view text);

    bool settled() const { return !m_settle; }

private:
    void settle(ReplyOutcome outcome, std::string json);
    void drop_unanswered();

    std::string m_command;
    Settle m_settle; // empty once settled or moved from
};

// A body sent as an ArrayBuffer or typed array arrives as its bytes; anything else as JSON
// (a call without arguments as an empty object).
using InvocationBody = std::variant<pellix_core::json::Node, std::vector<std::uint8_t>>;

struct Invocation {
    std::string command;
    InvocationBody body;
    std::string label;
    Reply reply;
};

using InvokeHandler = std::function<bool(Invocation& invocation)>;

// What the shell does with an invocation nobody handled: rejects it with "Command {name} not
// found" as a plain string.
void reject_unhandled(Invocation& invocation);

// `text` as a JSON string literal.
std::string json_string(std::string_view text);

} // namespace pellix_desktop_lib::bridge
