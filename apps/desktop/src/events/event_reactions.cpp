// The transcription service's module header first: it fixes how the media module's header is read.
#include "pellix_transcribe/service/bridge_api.hpp"

#include "events/event_reactions.hpp"

#include <type_traits>
#include <variant>

#include "state/app_state.hpp"

namespace pellix_desktop_lib::events {
namespace {

namespace app_event = pellix_core::events::app_event;

// Passed to std::visit, which picks the call operator by the type the event holds. It only borrows
// the handles, so it must not outlive the visit it is built for.
struct Dispatch {
    const ReactionHandles& handles;

    calls::CallReactionHandles call_handles() const
    {
        return {*handles.settings, handles.recorder_status, *handles.current_call, *handles.windows};
    }

    void operator()(const app_event::RecorderChanged& changed) const
    {
        // An empty std::function throws when called, so the check is what lets the shell run
        // without a tray.
        if (handles.refresh_tray)
            handles.refresh_tray(changed.status);
    }
    void operator()(const app_event::CallDetected& call) const { calls::on_call_detected(call_handles(), call.app, call.bundle_id); }
    void operator()(const app_event::CallEnded& call) const { calls::on_call_ended(call_handles(), call.app, call.bundle_id); }
    void operator()(const app_event::RecordingSaved& saved) const
    {
        transcripts::auto_transcribe(*handles.settings, handles.queue_transcription, saved.id);
    }
    // The exact overloads above win over this template, so it takes only the events left over. A
    // newly added event type therefore compiles without a word and gets no reaction until it has
    // its own overload.
    template <class Other>
    void operator()(const Other&) const
    {
    }
};

} // namespace

EventReaction react_with(ReactionHandles handles)
{
    // The closure owns the handles, so they live as long as the returned reaction or a copy of it.
    return [handles = std::move(handles)](const pellix_core::events::AppEvent& event) {
        std::visit(Dispatch{handles}, static_cast<const pellix_core::events::AppEvent::variant&>(event));
    };
}

// The current-call pointer uses shared_ptr's aliasing constructor: it points at the call inside
// the state but counts as an owner of `app`. The transcription closure holds `app` too, while the
// status query captures only the recorder's handle.
ReactionHandles app_reaction_handles(
    std::shared_ptr<state::AppState> app, std::shared_ptr<calls::CallPromptWindows> windows, RefreshTray refresh_tray)
{
    const state::AppState& held = *app;
    return {
        .settings = held.settings,
        .recorder_status = [recorder = held.recorder] { return recorder->status(); },
        .current_call = std::shared_ptr<const flow::CurrentCall>(app, &app->current_call()),
        .windows = std::move(windows),
        .queue_transcription = [app](const pellix_core::domain::recording::RecordingId& id, std::string locale,
                                   std::vector<std::string> targets) {
            return app->transcriber.transcribe(id, std::move(locale), std::move(targets));
        },
        .refresh_tray = std::move(refresh_tray),
    };
}

} // namespace pellix_desktop_lib::events
