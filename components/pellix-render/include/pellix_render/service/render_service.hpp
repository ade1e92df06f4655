#pragma once

// The render service: what is derived from a recording's files for editing, preview and export,
// read or computed once per recording and process and kept in per-recording caches (see
// recording_cache.hpp for their discipline).
//
// Threads: the service has no thread of its own. Any member may be called from any thread, several
// at once for the same or different recordings; the calls that reach the media module block their
// thread while it reads the movie. Each cache has its own mutex, held alone and only around a map
// operation; no lock is held across a call into the library, the module or the file system.

#include <memory>
#include <mutex>
#include <vector>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"
#include "pellix_render/service/recording_cache.hpp"
#include "pellix_render/service/voice_spans.hpp"

namespace pellix_storage::library {
class Library;
}

namespace pellix_render::service {

class RenderService {
public:
    using VoiceSpans = std::vector<VoiceSpan>;

    // A service with empty caches, shared between the commands and the export worker.
    static std::shared_ptr<RenderService> create(
        std::shared_ptr<pellix_storage::library::Library> library, pellix_macos_bridge::ffi::BridgeApi api);

    RenderService(const RenderService&) = delete;
    RenderService& operator=(const RenderService&) = delete;

    // The speech spans of the recording's microphone, shared (possibly empty), or the library's
    // error (NotFound "recording {id}"), which caches nothing. The levels come from the bundle's
    // "mic-levels.json"; when it is missing or does not read as levels, the module measures
    // "recording.mov" and the file is replaced with the result. A measurement that fails gives no
    // spans for this call only: it is logged as a warning "could not measure microphone levels",
    // and nothing is written or cached, so the next call measures again.
    [[nodiscard]] pellix_core::Result<std::shared_ptr<const VoiceSpans>> voice_levels(const RecordingId& id);

    // The same spans as a plain copy.
    [[nodiscard]] pellix_core::Result<VoiceSpans> mic_levels(const RecordingId& id);

private:
    RenderService(std::shared_ptr<pellix_storage::library::Library> library, pellix_macos_bridge::ffi::BridgeApi api);

    [[nodiscard]] pellix_core::Result<Built<VoiceSpans>> build_voice_spans(const RecordingId& id);

    std::shared_ptr<pellix_storage::library::Library> m_library;
    pellix_macos_bridge::ffi::BridgeApi m_api;
    RecordingCache<VoiceSpans> m_voice_cache{"voice cache"};
    // Two measurements of one recording may finish together; replacing "mic-levels.json" goes
    // through one temporary file, so the replacements take turns.
    std::mutex m_levels_file_mutex;
};

} // namespace pellix_render::service
