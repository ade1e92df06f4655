/*
 * Moves the setup's parts into the application state, wires the recording flow to the same
 * handles, and resolves the recordings folder from the current settings.
 */
#include "state/app_state.hpp"

#include <utility>

#include "pellix_storage/project/bundle.hpp"

namespace pellix_desktop_lib::state {

// `flow` is built from the members, because the matching fields of `parts` have been moved from by
// then. Those members must stay declared before `flow`, since declaration order decides
// initialization order.
AppState::AppState(AppStateParts parts)
    : data_dir(std::move(parts.data_dir))
    , default_recordings_dir(std::move(parts.default_recordings_dir))
    , settings(std::move(parts.settings))
    , library(std::move(parts.library))
    , permissions(std::move(parts.permissions))
    , recorder(std::move(parts.recorder))
    , events(std::move(parts.events))
    , call_monitor(std::move(parts.call_monitor))
    , transcriber(std::move(parts.transcriber))
    , renderer(std::move(parts.renderer))
    , exporter(std::move(parts.exporter))
    , flow{
          .settings = settings,
          .recorder = recorder,
          .events = events,
          .default_recordings_dir = default_recordings_dir,
          .current_call = {},
          .bridge = parts.bridge,
          .windows = std::move(parts.windows),
      }
    , m_recovered(std::move(parts.recovered))
    , m_call_detector(std::move(parts.call_detector))
{
}

std::filesystem::path AppState::recordings_dir() const
{
    // Asks the settings at each call, so a changed folder counts from the next call on.
    return pellix_storage::project::string_or(default_recordings_dir, settings->get().recordings_dir);
}

} // namespace pellix_desktop_lib::state
