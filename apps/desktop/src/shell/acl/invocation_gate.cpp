/*
 * Builds the one handler that routes page calls by name: application commands go straight on,
 * built-in ones only after a permission check.
 */
#include "shell/acl/invocation_gate.hpp"

#include <fmt/format.h>

namespace pellix_desktop_lib::shell::acl {

bridge::InvokeHandler gate_invocations(BuiltinHandler builtins, bridge::InvokeHandler application)
{
    return [builtins = std::move(builtins), application = std::move(application)](bridge::Invocation& invocation) {
        if (!invocation.command.starts_with("plugin:"))
            return application ? application(invocation) : false;
        auto grant = check(invocation.command, invocation.label);
        if (!grant) {
            // The reply is settled here, so the call counts as handled and true is returned, just
            // as for a granted command.
            invocation.reply.reject_with_text(fmt::format("Command {} not allowed by ACL", invocation.command));
            return true;
        }
        builtins(invocation, *grant);
        return true;
    };
}

} // namespace pellix_desktop_lib::shell::acl
