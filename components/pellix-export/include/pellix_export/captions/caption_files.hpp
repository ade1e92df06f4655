#pragma once

// SubRip files of every caption track of a recording, next to its exported video: the export
// "Demo 2.mp4" of a recording with tracks "en" and "de" gets "Demo 2.en.srt" and "Demo 2.de.srt",
// each cue on the edited timeline. Written for the export worker after the video is done; a
// problem here never fails the export.

#include <filesystem>
#include <span>

#include "pellix_core/domain/editor_project.hpp"

namespace pellix_export::captions {

// Every track of "<bundle>/captions" that reads, originals and translations alike, in listing
// order. A missing or unlistable folder, and a track that cannot be read or parsed, give no file
// and no word. A track whose language is no language tag ("../x") is skipped the same way, so no
// file lands outside the video's folder. Each file is replaced whole through a temporary file and
// a rename; a failure logs the warning "could not write caption file" with the field err and
// goes on with the next track.
void write_caption_files(const std::filesystem::path& bundle_dir,
    std::span<const pellix_core::domain::editor::ClipSegment> segments, const std::filesystem::path& output_path);

} // namespace pellix_export::captions
