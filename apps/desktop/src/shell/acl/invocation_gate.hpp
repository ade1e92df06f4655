#pragma once

// The first stop of every page call. A name starting with "plugin:" is a built-in command of
// the shell: it runs only when the resolved table grants it to the calling window's label, and
// is otherwise rejected at once with "Command {name} not allowed by ACL", never reaching the
// built-in. Every other name is the application's and goes to its handler unchecked.

#include <functional>

#include "bridge/invocation.hpp"
#include "shell/acl/permission_catalogue.hpp"

namespace pellix_desktop_lib::shell::acl {

// Settles every invocation it is given.
using BuiltinHandler = std::function<void(bridge::Invocation& invocation, const ResolvedEntry& grant)>;

bridge::InvokeHandler gate_invocations(BuiltinHandler builtins, bridge::InvokeHandler application);

} // namespace pellix_desktop_lib::shell::acl
