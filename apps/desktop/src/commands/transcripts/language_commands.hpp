#pragma once

// The languages the pages may offer: those speech can be recognised in (with the ones whose
// model is installed) and those captions can be translated into, each asked of the media module
// afresh at every call, on the blocking pool, and answered as the module lists them.
//
// Failures follow the module's reply rules: no reply is Platform "bridge returned nothing", an
// {"error": text} reply Platform with that text, and a reply without the lists a Serialization
// error naming the missing key, never part of an answer.

#include <expected>
#include <string>
#include <vector>

#include "commands/frame/blocking_pool.hpp"
#include "commands/transcripts/speech_languages.hpp"
#include "error/command_error.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::transcripts {

frame::Deferred<std::expected<SpeechLanguages, error::CommandError>> speech_languages(
    state::AppState& state, const frame::BlockingPool& pool);

// A bare list, not the module's {"languages": […]}.
frame::Deferred<std::expected<std::vector<std::string>, error::CommandError>> translation_languages(
    state::AppState& state, const frame::BlockingPool& pool);

} // namespace pellix_desktop_lib::commands::transcripts
