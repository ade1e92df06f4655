/*
 * Turns a call, the displays and the capture settings into a recording request. The caller first
 * finds the app's name and makes the title from it, picks a display if the mode needs one, and
 * hands both to call_request. Nothing here keeps state or can refuse: missing input gets a
 * fallback or an empty optional.
 */
#include "commands/calls/call_request.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "flow/recording_title.hpp"

namespace pellix_desktop_lib::commands::calls {

using pellix_core::domain::recording::CaptureSource;

std::string name_in_calls(const std::vector<pellix_integrations::service::CallApp>& calls, std::string_view bundle_id)
{
    const auto found = std::ranges::find(calls, bundle_id, &pellix_integrations::service::CallApp::bundle_id);
    return found == calls.end() ? std::string("Call") : found->name;
}

std::string call_title(std::string_view app_name, const std::tm& local_time)
{
    return fmt::format("{} call {}", app_name, flow::title_date(local_time));
}

std::optional<DisplayInfo> call_display(const std::vector<DisplayInfo>& displays)
{
    if (displays.empty())
        return std::nullopt;
    // With no display marked as main the first is taken, which exists because an empty list has
    // already returned.
    const auto main = std::ranges::find(displays, true, &DisplayInfo::is_main);
    return main == displays.end() ? displays.front() : *main;
}

RecordingRequest call_request(CallRecordingMode mode, const std::optional<DisplayInfo>& display, std::string title,
    const pellix_core::config::CaptureDefaults& capture)
{
    // Both must hold: "screen" mode without a display becomes a recording with no picture, and the
    // cursor stays as it is.
    const bool screen = mode == CallRecordingMode::Screen && display;
    RecordingRequest request;
    request.source = screen ? CaptureSource(CaptureSource::Display{display->id}) : CaptureSource(CaptureSource::None{});
    request.system_audio = true;
    request.microphone = true;
    request.title = std::move(title);
    request.hide_cursor = screen && capture.hide_cursor;
    request.hide_desktop_icons = capture.hide_desktop_icons;
    return request;
}

} // namespace pellix_desktop_lib::commands::calls
