#include "bridge/invocation.hpp"

#include <new>
#include <utility>

#include <fmt/format.h>

#include "pellix_core/json/utf8.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::bridge {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib::bridge";

} // namespace

Reply::Reply(std::string command, Settle settle)
    : m_command(std::move(command))
    , m_settle(std::move(settle))
{
}

Reply::Reply(Reply&& other) noexcept
    : m_command(std::move(other.m_command))
    , m_settle(std::exchange(other.m_settle, nullptr))
{
}

Reply& Reply::operator=(Reply&& other) noexcept
{
    if (this != &other) {
        drop_unanswered();
        m_command = std::move(other.m_command);
        m_settle = std::exchange(other.m_settle, nullptr);
    }
    return *this;
}

Reply::~Reply() { drop_unanswered(); }

void Reply::resolve(std::string json) { settle(ReplyOutcome::Resolve, std::move(json)); }

void Reply::reject(std::string json) { settle(ReplyOutcome::Reject, std::move(json)); }

void Reply::reject_with_text(std::string_view text) { reject(json_string(text)); }

void Reply::settle(ReplyOutcome outcome, std::string json)
{
    if (!m_settle)
        return;
    // Taken first: a settle function that drops the last reference to this reply must not meet
    // itself again.
    Settle settle = std::exchange(m_settle, nullptr);
    settle(outcome, std::move(json));
}

void Reply::drop_unanswered()
{
    if (!m_settle)
        return;
    // Called from a destructor, often while a failure unwinds: with the memory gone the log line
    // and the rejection cannot be made, and throwing here would end the process.
    try {
        pellix_core::log::warn(log_target, "command was not answered", {{"cmd", m_command}});
        reject_with_text(fmt::format("command {} was not answered", m_command));
    } catch (const std::bad_alloc&) {
        m_settle = nullptr;
    }
}

void reject_unhandled(Invocation& invocation)
{
    invocation.reply.reject_with_text(fmt::format("Command {} not found", invocation.command));
}

std::string json_string(std::string_view text)
{
    // Our own texts and command names are UTF-8; anything else is repaired rather than refused,
    // so a rejection always reaches the page.
    auto written = pellix_core::json::to_text(pellix_core::json::Node(pellix_core::json::repair_utf8(text)));
    return written ? *written : std::string("\"\"");
}

} // namespace pellix_desktop_lib::bridge
