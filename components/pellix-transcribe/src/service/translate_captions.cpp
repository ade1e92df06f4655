// The body of a translation job: the captions of a recording's own language, made from its
// transcript as the transcription makes them, translated on this machine and written as another
// language's caption files.

// The bridge client first; see there.
#include "pellix_transcribe/service/bridge_api.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pellix_core/domain/language.hpp"
#include "pellix_macos_bridge/translation.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle_files.hpp"
#include "pellix_transcribe/captions/caption_cues.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"
#include "pellix_transcribe/transcript/transcript_file.hpp"
#include "service/transcription_worker.hpp"

namespace pellix_transcribe::service {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::transcript::CaptionCue;
using pellix_core::domain::transcript::CaptionTrack;
using pellix_core::domain::transcript::TranslationStatus;
namespace ffi = pellix_macos_bridge::ffi;

// The advice when a pair's language data is missing ({} is the target as asked for) and when no
// pair exists ({} the transcript's locale, then the target). Apertium's pairs come as packages.
constexpr std::string_view download_first_message =
    "Download {} first: install its Apertium language pair with your package manager.";
constexpr std::string_view unsupported_pair_message = "Translating {} to {} isn't supported on this computer.";

// At most this many texts go to the module in one call, so a long recording is translated in
// several bounded calls.
constexpr std::size_t texts_per_call = 200;

// The language of a tag without its region or script: up to the first "-" or "_".
std::string_view primary_language(std::string_view tag)
{
    return tag.substr(0, tag.find_first_of("-_"));
}

Result<void> check_pair(TranslationStatus status, std::string_view source, std::string_view target)
{
    switch (status) {
    case TranslationStatus::Installed:
        return {};
    case TranslationStatus::Supported:
        return std::unexpected(CoreError::invalid_input(fmt::format(fmt::runtime(download_first_message), target)));
    case TranslationStatus::Unsupported:
        break;
    }
    return std::unexpected(CoreError::invalid_input(fmt::format(fmt::runtime(unsupported_pair_message), source, target)));
}

// The texts translated in consecutive calls, in order; one failing call fails them all.
Result<std::vector<std::string>> translate_in_batches(
    const ffi::BridgeApi& api, std::string_view source, std::string_view target, std::span<const std::string> texts)
{
    std::vector<std::string> translated;
    translated.reserve(texts.size());
    for (std::size_t first = 0; first < texts.size(); first += texts_per_call) {
        const auto batch = texts.subspan(first, std::min(texts_per_call, texts.size() - first));
        auto answers = PELLIX_TRY(ffi::translate(api, source, target, batch));
        std::ranges::move(answers, std::back_inserter(translated));
    }
    return translated;
}

} // namespace

Result<TranslationOutcome> TranscriptionWorker::translate_captions(const RecordingId& id, const std::string& language)
{
    // The language names the caption files.
    PELLIX_TRY(pellix_core::domain::check_language(language));
    const auto meta = PELLIX_TRY(m_library->get(id));
    const std::filesystem::path bundle = meta.bundle_path.to_path();
    const auto transcript = PELLIX_TRY(transcript::read_transcript(bundle / pellix_storage::project::transcript_file));
    if (!transcript)
        return std::unexpected(CoreError::invalid_input("transcribe the recording first"));
    // Byte for byte: "EN" is not taken for the transcript's "en-US".
    if (primary_language(transcript->locale) == primary_language(language))
        return TranslationOutcome::NothingToDo;
    const TranslationStatus status = PELLIX_TRY(ffi::translation_status(m_api, transcript->locale, language));
    PELLIX_TRY(check_pair(status, transcript->locale, language));

    std::vector<CaptionCue> cues = captions::build_caption_cues(transcript->segments);
    std::vector<std::string> texts;
    texts.reserve(cues.size());
    for (const CaptionCue& cue : cues)
        texts.push_back(cue.text);
    std::vector<std::string> translated = PELLIX_TRY(translate_in_batches(m_api, transcript->locale, language, texts));
    for (std::size_t index = 0; index < cues.size(); ++index)
        cues[index].text = std::move(translated[index]);
    PELLIX_TRY(captions::write_caption_files(bundle, CaptionTrack{language, true, std::move(cues)}));
    return TranslationOutcome::Written;
}

} // namespace pellix_transcribe::service
