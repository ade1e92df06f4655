#pragma once

// What the audio server's recording streams say, turned into the applications behind them.

#include <string>
#include <vector>

#include "pellix_integrations/service/call_process_source.hpp"
#include "pellix_platform/identity/app_identity.hpp"
#include "pellix_platform/pulse/stream_list.hpp"

namespace pellix_integrations::service {

// One record per stream whose application can be named, in the server's order. A stream's
// application is the identity of the process responsible for it when the session or a desktop
// entry names that process, else what the client declares of itself, else its program's name.
std::vector<AudioProcess> recording_processes(const std::vector<pellix_platform::pulse::SourceOutput>& outputs,
    const pellix_platform::identity::DesktopEntries& entries, const std::string& proc_root);

} // namespace pellix_integrations::service
