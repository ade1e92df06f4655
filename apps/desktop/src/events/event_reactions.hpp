#pragma once

// The shell's reactions to the bus's events: a recorder change refreshes the tray, a call's start
// and end move the call prompt, a saved recording is queued for transcription. Every other
// event has none.

#include <functional>
#include <memory>

#include "calls/call_reactions.hpp"
#include "events/event_forwarding.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "transcripts/auto_transcribe.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::events {

using RefreshTray = std::function<void(const pellix_core::domain::capture::RecorderStatus&)>;

// What the reactions use; none may be null or empty, but for `refresh_tray`, empty without a
// tray.
struct ReactionHandles {
    std::shared_ptr<const pellix_storage::settings::SettingsStore> settings;
    calls::RecorderStatusQuery recorder_status;
    std::shared_ptr<const flow::CurrentCall> current_call;
    std::shared_ptr<calls::CallPromptWindows> windows;
    transcripts::QueueTranscription queue_transcription;
    RefreshTray refresh_tray;
};

EventReaction react_with(ReactionHandles handles);

// The handles of the application's state; they keep the state alive.
ReactionHandles app_reaction_handles(
    std::shared_ptr<state::AppState> app, std::shared_ptr<calls::CallPromptWindows> windows, RefreshTray refresh_tray);

} // namespace pellix_desktop_lib::events
