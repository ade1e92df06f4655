/*
 * Holds the parts of running a handler that need no template: the wording of argument failures,
 * the reading of a permission kind, the reject replies and a run that blocks for its answer. A
 * command error that cannot be written as JSON falls back to a plain string, and that in turn to a
 * fixed literal, so a rejection still carries JSON text.
 */
#include "commands/registry/attach.hpp"

#include <future>

#include <fmt/format.h>

namespace pellix_desktop_lib::commands::registry {

using pellix_core::json::Node;

std::string invalid_arguments(std::string_view key, std::string_view command, std::string_view reason)
{
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

pellix_core::json::JsonResult<void> ArgumentReader<pellix_core::domain::permission::PermissionKind>::read(
    const Node& value, pellix_core::domain::permission::PermissionKind& out)
{
    using Codec = pellix_core::json::Codec<pellix_core::domain::permission::PermissionKind>;
    const Node::Object* members = value.as_object();
    if (!members || members->size() != 1)
        return Codec::read(value, out);
    // The page may send the kind as {"camera": true}; only the name counts.
    return Codec::read(Node(members->front().first), out);
}

Reply reject_with_text(std::string_view text)
{
    // Writing the text as a JSON string adds the quotes and escapes, so `no "id"` is sent as `"no
    // \"id\""`.
    auto json = pellix_core::json::to_text(std::string(text));
    // Text that is not UTF-8 cannot be written; what went wrong is still worth a string.
    if (!json)
        return {Reply::Outcome::Reject, R"("the reply could not be written")"};
    return {Reply::Outcome::Reject, std::move(*json)};
}

Reply reply_with_error(const error::CommandError& error)
{
    auto json = pellix_core::json::to_text(error);
    if (!json)
        return reject_with_text(json.error().message());
    return {Reply::Outcome::Reject, std::move(*json)};
}

namespace {

Reply wait_for_answer(const AttachedHandler& handler, const CommandServices& services, const Node* args)
{
    // The callback refers to this local promise, so `get()` must hold the frame until the answer
    // is set, perhaps by another thread. The handler must answer exactly once: a second
    // `set_value` throws, and without an answer the wait does not end.
    std::promise<Reply> answered;
    std::future<Reply> answer = answered.get_future();
    handler.body(services, args, [&answered](Reply reply) { answered.set_value(std::move(reply)); });
    return answer.get();
}

} // namespace

Reply AttachedHandler::run(const CommandServices& services, const Node& args) const
{
    return wait_for_answer(*this, services, &args);
}

// With null arguments, reading any declared argument fails, even an optional one; a command that
// declares none still runs.
Reply AttachedHandler::run_on_bytes(const CommandServices& services) const { return wait_for_answer(*this, services, nullptr); }

} // namespace pellix_desktop_lib::commands::registry
