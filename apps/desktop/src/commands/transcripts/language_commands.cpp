// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/transcripts/language_commands.hpp"

#include <utility>

#include "commands/registry/commands.hpp"
#include "pellix_macos_bridge/speech.hpp"
#include "pellix_macos_bridge/translation.hpp"

namespace pellix_desktop_lib::commands::transcripts {

using error::CommandError;
using pellix_macos_bridge::ffi::BridgeApi;

// Returns a Deferred at once; the bridge is asked on the blocking pool, and failures arrive
// through the Deferred.
frame::Deferred<std::expected<SpeechLanguages, CommandError>> speech_languages(
    state::AppState& state, const frame::BlockingPool& pool)
{
    // The lambda copies the bridge handle and captures no reference to `state`, so the pool's work
    // does not reach into AppState.
    return frame::run_on_blocking_pool(pool, registry::cmd::speech_languages::name,
        [bridge = state.flow.bridge]() -> pellix_core::Result<SpeechLanguages> {
            // PELLIX_TRY leaves early with the error, which is why the lambda spells out its
            // Result return type.
            auto locales = PELLIX_TRY(pellix_macos_bridge::ffi::speech_locales(bridge));
            return SpeechLanguages{std::move(locales.supported), std::move(locales.installed)};
        });
}

frame::Deferred<std::expected<std::vector<std::string>, CommandError>> translation_languages(
    state::AppState& state, const frame::BlockingPool& pool)
{
    // The bridge's result already has the needed shape and is passed on as it is, without
    // unpacking.
    return frame::run_on_blocking_pool(pool, registry::cmd::translation_languages::name,
        [bridge = state.flow.bridge] { return pellix_macos_bridge::ffi::translation_languages(bridge); });
}

} // namespace pellix_desktop_lib::commands::transcripts
