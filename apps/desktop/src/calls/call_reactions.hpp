#pragma once

// What the shell does when the call monitor reports a call: a call starting while the recorder is
// idle offers to record it; the end of the call being recorded asks what to do with the
// recording; any other end removes a prompt nobody answered. Each logs its own failure under
// "pellix_desktop_lib::calls" and returns nothing.
//
// Threads: any one thread at a time (the event forwarder's). The call lock is held only to copy
// the recorded call out; no two locks are ever held together.

#include <functional>
#include <string_view>

#include "calls/call_prompt.hpp"
#include "flow/app_handle.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "pellix_storage/settings/settings_store.hpp"

namespace pellix_desktop_lib::calls {

inline constexpr std::string_view log_target = "pellix_desktop_lib::calls";

using RecorderStatusQuery = std::function<pellix_core::domain::capture::RecorderStatus()>;

struct CallReactionHandles {
    const pellix_storage::settings::SettingsStore& settings;
    const RecorderStatusQuery& recorder_status;
    const flow::CurrentCall& current_call;
    CallPromptWindows& windows;
};

// Nothing unless calls.detectSlackCalls is on and the recorder is idle.
void on_call_detected(const CallReactionHandles& handles, std::string_view app, std::string_view bundle_id);

// The ended prompt only for the recorded call (the same bytes) while recording or paused.
void on_call_ended(const CallReactionHandles& handles, std::string_view app, std::string_view bundle_id);

} // namespace pellix_desktop_lib::calls
