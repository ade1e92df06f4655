#pragma once

// The commands through which the pages start transcriptions and translations and read what they
// wrote: the transcript and the caption tracks of a recording's bundle, and its captions folder
// shown in the file manager. All run on the main thread and answer at once; the work itself runs
// on the transcription worker, whose outcome reaches the pages only as events.
//
// The readers look the recording up first ("not found: recording {id}") and use its bundle path
// only when it has the form of a bundle folder ("invalid input: invalid path" otherwise).
// Queueing looks nothing up: an unknown recording fails on the worker, as an event.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/domain/transcript.hpp"
#include "pellix_platform/desktop/system_opener.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::transcripts {

using error::CommandError;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::transcript::CaptionTrack;
using pellix_core::domain::transcript::Transcript;
using pellix_platform::desktop::SystemOpener;

// Queues a transcription into the settings' captions.sourceLocale, followed by translations
// into each of captions.translateTo. InvalidInput "this recording is already being transcribed"
// while one is queued or running; Platform "transcription worker stopped" once the worker is
// gone. Nothing is queued on a refusal.
std::expected<void, CommandError> transcribe_recording(state::AppState& state, RecordingId id);

// Queues a translation of the recording's captions into `language`, behind whatever is queued.
// A language that is not a language tag is InvalidInput "invalid language", nothing queued.
std::expected<void, CommandError> translate_recording(state::AppState& state, RecordingId id, std::string language);

// Whether a transcription of `id` is queued or running; translations never count.
bool is_transcribing(state::AppState& state, RecordingId id);

// None when the bundle has no "transcript.json"; a file that cannot be read or parsed is the
// reader's error, never none.
std::expected<std::optional<Transcript>, CommandError> get_transcript(state::AppState& state, RecordingId id);

// The `language` of every caption JSON file that reads, in the folder's listing order, duplicates
// kept; empty when there is no captions folder or it cannot be listed.
std::expected<std::vector<std::string>, CommandError> caption_languages(state::AppState& state, RecordingId id);

// The track of "<language>.json" in the captions folder. NotFound "{language} captions" when
// there is no such file, and for a language that is not a language tag, which names no file
// there: nothing outside the captions folder is ever read.
std::expected<CaptionTrack, CommandError> get_captions(state::AppState& state, RecordingId id, std::string language);

// Hands the captions folder to the opener without creating it or waiting for the file manager.
std::expected<void, CommandError> reveal_captions(state::AppState& state, const SystemOpener& opener, RecordingId id);

std::array<registry::AttachedHandler, 9> attached_transcript_commands();

} // namespace pellix_desktop_lib::commands::transcripts
