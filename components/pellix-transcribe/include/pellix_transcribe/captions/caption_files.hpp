#pragma once

// A recording's caption tracks, one language each, as three files in "<bundle>/captions": the
// track as JSON ("<language>.json", texts unwrapped), SubRip and WebVTT. Each file is replaced
// whole through a temporary file beside it and a rename, so a reader never sees half a file.
// Only the transcription worker writes them; readers may run at any time.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pellix_core/domain/transcript.hpp"
#include "pellix_core/result.hpp"

namespace pellix_transcribe::captions {

// The caption JSON file's text: two-blank indentation, no final line feed. Serialization error
// for a text that is not UTF-8.
[[nodiscard]] pellix_core::Result<std::string> caption_json_text(const pellix_core::domain::transcript::CaptionTrack& track);

// Writes the JSON, SRT and WebVTT files of the track, creating the captions folder when needed.
// A language that is not a language tag is InvalidInput "invalid language", and a text that is
// not UTF-8 Serialization, both before any file or folder is touched. Otherwise the I/O error of
// the first step that fails; files written before it stay, the file being replaced stays whole.
[[nodiscard]] pellix_core::Result<void> write_caption_files(
    const std::filesystem::path& bundle_dir, const pellix_core::domain::transcript::CaptionTrack& track);

// None when there is no file at `path`. A folder, a FIFO or an unreadable file is Io; text that is
// not a caption track is Serialization with the reader's message (the key or value, and where).
[[nodiscard]] pellix_core::Result<std::optional<pellix_core::domain::transcript::CaptionTrack>> read_caption_track(
    const std::filesystem::path& path);

// Every track that reads from "<name>.json" files of an opened captions folder, in listing order.
// Temporary files, SRT and WebVTT files, a name that is only ".json", and entries or files that
// cannot be read or parsed are skipped without a word; a listing that fails part way ends there.
std::vector<pellix_core::domain::transcript::CaptionTrack> list_caption_tracks(
    std::filesystem::directory_iterator listing);

} // namespace pellix_transcribe::captions
