#pragma once

// The transcription service: recordings transcribed into "transcript.json", their captions and
// their library search text, and caption tracks translated, all on one worker thread of its own
// ("pellix-transcriber") so that the media module's long blocking calls never hold up a caller.
//
// Callers only queue work and get their answer (queued or refused) at once; every outcome arrives
// later as an event: TranscriptionProgress, then TranscriptionFinished or TranscriptionFailed for
// a transcription, TranslationFinished or TranslationFailed for a translation (none when the
// target is the transcript's own language). Jobs run strictly one after another in the order they
// were queued, so only the worker ever writes a bundle's transcript and caption files.
//
// Threads: any member may be called from any thread. The queue ("jobs lock") and the set of
// recordings being transcribed ("busy lock") are each locked for one operation, never together
// and never across a call into the module, a file operation or the publishing of an event.
// Handles are copies of one service; when the last one goes, the worker finishes the jobs already
// queued and ends. Should the worker thread itself be ended, every job still queued is dropped
// with a failure event and later calls are refused.

// The bridge client first; see there.
#include "pellix_transcribe/service/bridge_api.hpp"

#include <memory>
#include <string>
#include <vector>

#include "pellix_core/events/event_bus.hpp"
#include "pellix_core/result.hpp"
#include "pellix_transcribe/service/transcription_job.hpp"

namespace pellix_storage::library {
class Library;
}

namespace pellix_transcribe::service {

// The worker thread's full name; Linux shows its first 15 characters.
inline constexpr std::string_view transcriber_thread_name = "pellix-transcriber";

class TranscriptionService {
public:
    // Starts the worker thread with an empty queue. Platform "failed to start the transcription
    // thread" when the system refuses a thread.
    [[nodiscard]] static pellix_core::Result<TranscriptionService> start(
        std::shared_ptr<pellix_storage::library::Library> library, pellix_core::events::EventSender events,
        pellix_macos_bridge::ffi::BridgeApi api);

    // Queues a transcription into `locale` followed by translations into `targets`. InvalidInput
    // "this recording is already being transcribed" while an earlier one is queued or running;
    // nothing is queued then.
    [[nodiscard]] pellix_core::Result<void> transcribe(
        const RecordingId& id, std::string locale, std::vector<std::string> targets) const;

    // Hands one job to the worker. Nothing is checked here: a translation of a recording without
    // a transcript fails on the worker. Platform "transcription worker stopped", the job dropped,
    // once the worker thread has ended.
    [[nodiscard]] pellix_core::Result<void> submit(TranscriptionJob job) const;

    // Whether a transcription of `id` is queued or running; translations never count. It turns
    // false just before the transcription's outcome event is published.
    bool is_transcribing(const RecordingId& id) const;

private:
    struct Handle;

    explicit TranscriptionService(std::shared_ptr<Handle> handle);

    std::shared_ptr<Handle> m_handle;
};

} // namespace pellix_transcribe::service
