#pragma once

// Transcription of a recording as soon as it is saved, when captions.autoTranscribe is on: into
// captions.sourceLocale, then translated into each of captions.translateTo. A refusal (the
// recording is being transcribed already) is logged under "pellix_desktop_lib::transcripts".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"
#include "pellix_storage/settings/settings_store.hpp"

namespace pellix_desktop_lib::transcripts {

inline constexpr std::string_view log_target = "pellix_desktop_lib::transcripts";

// The transcription service's queue: the recording, its locale and the translation targets.
using QueueTranscription = std::function<pellix_core::Result<void>(
    const pellix_core::domain::recording::RecordingId&, std::string, std::vector<std::string>)>;

void auto_transcribe(const pellix_storage::settings::SettingsStore& settings, const QueueTranscription& queue,
    const pellix_core::domain::recording::RecordingId& id);

} // namespace pellix_desktop_lib::transcripts
