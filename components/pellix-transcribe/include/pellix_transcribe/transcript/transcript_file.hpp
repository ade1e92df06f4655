#pragma once

// "transcript.json" in a recording's bundle folder: what was said, written only by the
// transcription job and read by the translation job and the editor. The file is replaced whole
// through "transcript.json.tmp" (written, flushed, renamed), so a reader sees either the old or
// the new transcript, never part of one.

#include <filesystem>
#include <optional>
#include <string>

#include "pellix_core/domain/transcript.hpp"
#include "pellix_core/result.hpp"

namespace pellix_transcribe::transcript {

// The file's text: two-blank indentation, no final line feed, "createdAt" in UTC ending in "Z".
// Serialization error for a text that is not UTF-8.
[[nodiscard]] pellix_core::Result<std::string> transcript_text(const pellix_core::domain::transcript::Transcript& transcript);

// Replaces "<bundle>/transcript.json". A locale that is not a language tag is InvalidInput
// "invalid language" with nothing written, since the same locale names the caption files next.
// Io when the temporary file cannot be written or moved into place: the previous file stays
// whole, and a temporary file left behind is replaced by the next write.
[[nodiscard]] pellix_core::Result<void> write_transcript(
    const std::filesystem::path& bundle_dir, const pellix_core::domain::transcript::Transcript& transcript);

// None when there is no file at `path`. A folder, a FIFO or an unreadable file is Io (a FIFO is
// never waited on); an empty file or text that is not a transcript is Serialization with the
// reader's message, which names the key or value and where it stands. Members may come in any
// order, unknown ones are dropped, arrays of the values stand for objects, any UTC offset is
// accepted, and a segment without "words" has none.
[[nodiscard]] pellix_core::Result<std::optional<pellix_core::domain::transcript::Transcript>> read_transcript(
    const std::filesystem::path& path);

} // namespace pellix_transcribe::transcript
