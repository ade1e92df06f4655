/*
 * Queues a saved recording for transcription if the caption settings ask for it, and logs a
 * refusal instead of returning it.
 */
#include "transcripts/auto_transcribe.hpp"

#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::transcripts {

void auto_transcribe(const pellix_storage::settings::SettingsStore& settings, const QueueTranscription& queue,
    const pellix_core::domain::recording::RecordingId& id)
{
    // A local copy, so the locale and targets can be moved out without touching the stored
    // settings.
    auto captions = settings.get().captions;
    if (!captions.auto_transcribe)
        return;
    if (auto queued = queue(id, std::move(captions.source_locale), std::move(captions.translate_to)); !queued)
        pellix_core::log::warn(log_target, "could not queue transcription", {{"err", queued.error().display()}});
}

} // namespace pellix_desktop_lib::transcripts
