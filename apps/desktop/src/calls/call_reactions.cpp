/*
 * Turns the start or end of a call into a prompt shown, replaced or closed. Both reactions take
 * the settings, recorder state and recorded call afresh from the handles and keep nothing between
 * calls, so each decision rests on the state at that moment. A prompt that cannot be shown is
 * logged as a warning and goes no further.
 */
#include "calls/call_reactions.hpp"

#include "calls/call_prompt_query.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::calls {
namespace {

using pellix_core::domain::capture::RecorderState;

// With no call being recorded the answer is false, whatever the identifier, even an empty one.
bool recorded_call_is(const flow::CurrentCall& current_call, std::string_view bundle_id)
{
    const std::optional<std::string> recorded = current_call.get();
    return recorded && std::string_view(*recorded) == bundle_id;
}

} // namespace

void on_call_detected(const CallReactionHandles& handles, std::string_view app, std::string_view bundle_id)
{
    if (!handles.settings.get().calls.detect_slack_calls)
        return;
    // No prompt interrupts a recording, nor one being saved.
    if (handles.recorder_status().state != RecorderState::Idle)
        return;
    if (auto shown = show_call_prompt(handles.windows, call_prompt_query(CallPromptMode::Start, app, bundle_id)); !shown)
        pellix_core::log::warn(log_target, "could not show the call prompt", {{"err", shown.error().display()}});
}

void on_call_ended(const CallReactionHandles& handles, std::string_view app, std::string_view bundle_id)
{
    const bool recorded = recorded_call_is(handles.current_call, bundle_id);
    const RecorderState state = handles.recorder_status().state;
    // A recorded call whose recorder has already left both states gets no ended prompt; it falls
    // through to the close below.
    if (recorded && (state == RecorderState::Recording || state == RecorderState::Paused)) {
        if (auto shown = show_call_prompt(handles.windows, call_prompt_query(CallPromptMode::Ended, app, bundle_id)); !shown)
            pellix_core::log::warn(log_target, "could not show the call-ended prompt", {{"err", shown.error().display()}});
        // Returning here keeps the close below from removing the prompt just opened.
        return;
    }
    // A start prompt the user never answered goes with its call.
    handles.windows.close_window(call_prompt_label);
}

} // namespace pellix_desktop_lib::calls
