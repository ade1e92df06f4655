#pragma once

// Family relations of processes, read from /proc. `proc_root` is "/proc" but for tests. A process
// that is gone or unreadable has no parent, so a walk ends there.

#include <optional>
#include <string>

#include <sys/types.h>

namespace pellix_integrations::service {

inline const std::string system_proc_root = "/proc";

std::optional<pid_t> parent_of(pid_t pid, const std::string& proc_root);

// Whether `pid` is `ancestor` or was started by it, directly or through others.
bool descends_from(pid_t pid, pid_t ancestor, const std::string& proc_root);

// The process answerable for `pid`: its furthest ancestor that runs the same program, as a
// browser is for the helper process in which it records. `pid` itself when it has none.
pid_t responsible_process(pid_t pid, const std::string& proc_root);

} // namespace pellix_integrations::service
