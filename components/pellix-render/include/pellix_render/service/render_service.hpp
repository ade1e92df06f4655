#pragma once

// The render service: what is derived from a recording's files for editing, preview and export,
// read or computed once per recording and process and kept in per-recording caches (see
// recording_cache.hpp for their discipline).
//
// Threads: the service has no thread of its own. Any member may be called from any thread, several
// at once for the same or different recordings; the calls that reach the media module block their
// thread while it reads the movie. Each cache has its own mutex, held alone and only around a map
// operation; no lock is held across a call into the library, the module or the file system.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_view.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"
#include "pellix_render/face/face_points.hpp"
#include "pellix_render/motion/frame_samples.hpp"
#include "pellix_render/service/recording_cache.hpp"
#include "pellix_render/service/voice_spans.hpp"
#include "pellix_render/tracks/cursor_track.hpp"
#include "pellix_render/tracks/keys_track.hpp"

namespace pellix_storage::library {
class Library;
}

namespace pellix_render::service {

class RenderService {
public:
    using VoiceSpans = std::vector<VoiceSpan>;
    using CursorTrack = tracks::CursorTrack;
    using KeysTrack = tracks::KeysTrack;

    // A service with empty caches, shared between the commands and the export worker.
    static std::shared_ptr<RenderService> create(
        std::shared_ptr<pellix_storage::library::Library> library, pellix_macos_bridge::ffi::BridgeApi api);

    RenderService(const RenderService&) = delete;
    RenderService& operator=(const RenderService&) = delete;

    // The recording's pointer track from its "cursor.jsonl", read once and shared; null when the
    // file does not exist, which is not cached, so a later call looks again. Errors: the library's
    // (NotFound "recording {id}"), or Io when the file cannot be read or is not UTF-8; neither
    // is cached. Once cached, the track stays as it is for the life of the service, whatever
    // later happens to the file.
    [[nodiscard]] pellix_core::Result<std::shared_ptr<const CursorTrack>> cursor_track(const RecordingId& id);

    // The key presses from "keys.jsonl", in the same way.
    [[nodiscard]] pellix_core::Result<std::shared_ptr<const KeysTrack>> keys_track(const RecordingId& id);

    // The times of the recording's button presses (see zoom/clicks.hpp); empty without a cursor
    // track. The errors of cursor_track.
    [[nodiscard]] pellix_core::Result<std::vector<std::uint32_t>> click_times(const RecordingId& id);

    // What the editor opens the recording with (see editor/editor_state.hpp).
    [[nodiscard]] pellix_core::Result<pellix_core::domain::editor::EditorState> editor_state(
        const RecordingId& id, const pellix_core::domain::editor::ProjectDefaults& defaults);

    // The speech spans of the recording's microphone, shared (possibly empty), or the library's
    // error (NotFound "recording {id}"), which caches nothing. The levels come from the bundle's
    // "mic-levels.json"; when it is missing or does not read as levels, the module measures
    // "recording.mov" and the file is replaced with the result. A measurement that fails gives no
    // spans for this call only: it is logged as a warning "could not measure microphone levels",
    // and nothing is written or cached, so the next call measures again.
    [[nodiscard]] pellix_core::Result<std::shared_ptr<const VoiceSpans>> voice_levels(const RecordingId& id);

    // The same spans as a plain copy.
    [[nodiscard]] pellix_core::Result<VoiceSpans> mic_levels(const RecordingId& id);

    // The face positions of the recording's camera movie, sorted by t and shared (possibly empty);
    // none when the bundle has no "webcam.mov", which is not cached, so the next call looks again;
    // or the library's error. See face_points.hpp for "face-track.json"; a tracking that fails
    // gives no points for this call only.
    [[nodiscard]] pellix_core::Result<std::optional<std::shared_ptr<const face::FacePoints>>> face_points(
        const RecordingId& id);

    // The motion of every preview frame for `project` (see motion/frame_samples.hpp), which is
    // copied and normalised to the recording's duration; the caller's copy stays as it is. Speech
    // spans are read only with the camera's hide-when-silent, face points only with follow-face.
    // Errors: those of the library, the tracks, the spans and the face points, unchanged (never a
    // partial plan); InvalidInput "recording too long to preview" past 24 hours. `frames_made`,
    // when given, is told of the frames as they are made (see MotionInputs).
    [[nodiscard]] pellix_core::Result<pellix_core::domain::editor::PreviewPlan> frame_samples(const RecordingId& id,
        const pellix_core::domain::editor::EditorProject& project, motion::FramesMade frames_made = {});

private:
    RenderService(std::shared_ptr<pellix_storage::library::Library> library, pellix_macos_bridge::ffi::BridgeApi api);

    [[nodiscard]] pellix_core::Result<Built<VoiceSpans>> build_voice_spans(const RecordingId& id);

    // The cache's track for `id`, else the bundle file `name` read by `parse` (a function of the
    // file's text) and cached; null, uncached, when the file does not exist.
    template <class Track, class Parse>
    pellix_core::Result<std::shared_ptr<const Track>> cached_track(
        RecordingCache<Track>& cache, const RecordingId& id, std::string_view name, Parse parse);

    std::shared_ptr<pellix_storage::library::Library> m_library;
    pellix_macos_bridge::ffi::BridgeApi m_api;
    RecordingCache<CursorTrack> m_track_cache{"track cache"};
    RecordingCache<KeysTrack> m_keys_cache{"keys cache"};
    RecordingCache<VoiceSpans> m_voice_cache{"voice cache"};
    // Two measurements of one recording may finish together; replacing "mic-levels.json" goes
    // through one temporary file, so the replacements take turns.
    std::mutex m_levels_file_mutex;
    RecordingCache<face::FacePoints> m_face_cache{"face cache"};
    std::mutex m_face_file_mutex;
};

} // namespace pellix_render::service
