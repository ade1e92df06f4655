#pragma once

// What the service's handle and its worker thread share: the library, the event bus, the media
// module and the set of recordings whose transcription is queued or running. The jobs themselves
// run only on the worker thread.

// The bridge client first; see there.
#include "pellix_transcribe/service/bridge_api.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "pellix_core/events/event_bus.hpp"
#include "pellix_core/result.hpp"
#include "pellix_transcribe/service/transcription_job.hpp"

namespace pellix_storage::library {
class Library;
}

namespace pellix_transcribe::service {

inline constexpr std::string_view log_target = "pellix_transcribe::service";

// Display texts of the failures the worker reports about itself.
inline constexpr std::string_view worker_stopped_message = "transcription worker stopped";

struct RecordingIdHash {
    std::size_t operator()(const RecordingId& id) const;
};

// What a translation job came to when it did not fail.
enum class TranslationOutcome { Written, NothingToDo };

class TranscriptionWorker {
public:
    TranscriptionWorker(std::shared_ptr<pellix_storage::library::Library> library,
        pellix_core::events::EventSender events, pellix_macos_bridge::ffi::BridgeApi api);

    // Under the "busy lock": false when `id` was already marked.
    bool mark_busy(const RecordingId& id);
    void clear_busy(const RecordingId& id);
    bool is_busy(const RecordingId& id) const;

    // Runs the job to its end and publishes its outcome; what the job throws is its failure.
    void run_job(const TranscriptionJob& job);

    // Publishes the failure of a job that will never run because the worker stopped, and clears
    // the busy mark of a transcription.
    void report_stopped(const TranscriptionJob& job) noexcept;

    // Speech of every audio track into "transcript.json", the captions of its locale and the
    // library's search text, in that order and only once every track was recognised.
    [[nodiscard]] pellix_core::Result<void> transcribe_audio(const RecordingId& id, const std::string& locale);

    // The captions of the transcript's own language translated into `language` and written as
    // that language's caption files; nothing when the primary languages are the same.
    [[nodiscard]] pellix_core::Result<TranslationOutcome> translate_captions(
        const RecordingId& id, const std::string& language);

private:
    void run_transcription(const transcription_job::Transcribe& job);
    void run_translation(const transcription_job::Translate& job);
    // A warning in the log and the failure event.
    void report_transcription_failure(const RecordingId& id, const pellix_core::CoreError& error) const;
    void report_translation_failure(const transcription_job::Translate& job, const pellix_core::CoreError& error) const;
    void publish(pellix_core::events::AppEvent event) const;

    std::shared_ptr<pellix_storage::library::Library> m_library;
    pellix_core::events::EventSender m_events;
    pellix_macos_bridge::ffi::BridgeApi m_api;

    // The "busy lock"; held for one lookup, insertion or removal.
    mutable std::mutex m_busy_mutex;
    std::unordered_set<RecordingId, RecordingIdHash> m_busy;
};

} // namespace pellix_transcribe::service
