#pragma once

// Opening a recording for the editor: RenderService::editor_state (declared with the service)
// gathers, in this order, the library record, the cursor track, the editor document, the audio
// tracks of "recording.mov", whether "webcam.mov" and "webcam-cutout.mov" exist, the keys track
// and the click times. Every step but the audio tracks passes its failure on:
//  - an unknown recording is NotFound, an unreadable telemetry file Io (tracks/track_text.hpp);
//  - without "editor.json" the document is default_project's (zoom/default_project.hpp), with the
//    cursor samples when the track holds any, used as built; the file is never written here, so
//    a recording that has none gets a fresh default every time until the editor saves;
//  - an "editor.json" that cannot be read (a folder or a FIFO in its place, permissions) is Io; one
//    that is not a document (bad JSON, a missing or repeated key, a wrong type, text after it) is
//    Serialization with the reader's message and where reading stopped ("missing field `version`
//    at line 1 column 2"); unknown keys are skipped at every level. A document read is normalised
//    (editor/normalize_project.hpp) for the library's duration;
//  - audio tracks the module cannot list leave `audioTracks` empty, silently;
//  - a bundle folder that is gone opens with the default document, no audio tracks or clicks and
//    every flag false.
// The tracks come from the service's caches; "editor.json" is read on every call.

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_view.hpp"
#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/analysis.hpp"

namespace pellix_render::editor {

// The document in `file`; none when it does not exist. Errors as above.
[[nodiscard]] pellix_core::Result<std::optional<pellix_core::domain::editor::EditorProject>> read_editor_document(
    const std::filesystem::path& file);

// A one-channel track is the microphone's, any other the system audio's.
std::vector<pellix_core::domain::editor::AudioTrackKind> audio_track_kinds(
    std::span<const pellix_macos_bridge::ffi::AudioTrackInfo> tracks);

} // namespace pellix_render::editor
