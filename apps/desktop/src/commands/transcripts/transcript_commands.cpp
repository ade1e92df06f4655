// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/transcripts/transcript_commands.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "commands/frame/trusted_bundle.hpp"
#include "pellix_core/domain/language.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_storage/project/bundle_files.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"
#include "pellix_transcribe/service/transcription_job.hpp"
#include "pellix_transcribe/transcript/transcript_file.hpp"

namespace pellix_desktop_lib::commands::transcripts {
namespace {

namespace fs = std::filesystem;
using error::answered;
using pellix_core::CoreError;
using pellix_core::Result;

// The recording's bundle folder, once its path has passed the bundle check.
Result<fs::path> bundle_of(const state::AppState& state, const RecordingId& id)
{
    const auto record = PELLIX_TRY(state.library->get(id));
    return frame::trusted_bundle(record);
}

Result<std::optional<Transcript>> transcript_of(const state::AppState& state, const RecordingId& id)
{
    const fs::path bundle = PELLIX_TRY(bundle_of(state, id));
    return pellix_transcribe::transcript::read_transcript(bundle / pellix_storage::project::transcript_file);
}

Result<std::vector<std::string>> languages_of(const state::AppState& state, const RecordingId& id)
{
    const fs::path bundle = PELLIX_TRY(bundle_of(state, id));
    std::error_code unlisted;
    fs::directory_iterator listing(bundle / pellix_storage::project::captions_folder, unlisted);
    // Above all, a recording never transcribed has no captions folder yet.
    if (unlisted)
        return std::vector<std::string>{};
    std::vector<std::string> languages;
    for (auto& track : pellix_transcribe::captions::list_caption_tracks(std::move(listing)))
        languages.push_back(std::move(track.language));
    return languages;
}

Result<CaptionTrack> captions_of(const state::AppState& state, const RecordingId& id, const std::string& language)
{
    const fs::path bundle = PELLIX_TRY(bundle_of(state, id));
    const CoreError not_found = CoreError::not_found(language + " captions");
    // What caption_path refuses ("", "/", "..", a NUL) names no file in the captions folder.
    auto path = pellix_storage::project::caption_path(bundle, language, pellix_storage::project::json_caption_extension);
    if (!path)
        return std::unexpected(not_found);
    auto track = PELLIX_TRY(pellix_transcribe::captions::read_caption_track(*path));
    if (!track)
        return std::unexpected(not_found);
    return std::move(*track);
}

Result<void> open_captions_folder(const state::AppState& state, const SystemOpener& opener, const RecordingId& id)
{
    const fs::path bundle = PELLIX_TRY(bundle_of(state, id));
    return opener.open((bundle / pellix_storage::project::captions_folder).string());
}

} // namespace

std::expected<void, CommandError> transcribe_recording(state::AppState& state, RecordingId id)
{
    auto captions = state.settings->get().captions;
    return answered(state.transcriber.transcribe(id, std::move(captions.source_locale), std::move(captions.translate_to)));
}

std::expected<void, CommandError> translate_recording(state::AppState& state, RecordingId id, std::string language)
{
    // Checked here, where it enters, as well as where it becomes a file name on the worker, so
    // that the page hears of a bad language at once rather than from a failure event.
    if (auto checked = pellix_core::domain::check_language(language); !checked)
        return answered(std::move(checked));
    return answered(state.transcriber.submit(pellix_transcribe::service::transcription_job::Translate{id, std::move(language)}));
}

bool is_transcribing(state::AppState& state, RecordingId id) { return state.transcriber.is_transcribing(id); }

std::expected<std::optional<Transcript>, CommandError> get_transcript(state::AppState& state, RecordingId id)
{
    return answered(transcript_of(state, id));
}

std::expected<std::vector<std::string>, CommandError> caption_languages(state::AppState& state, RecordingId id)
{
    return answered(languages_of(state, id));
}

std::expected<CaptionTrack, CommandError> get_captions(state::AppState& state, RecordingId id, std::string language)
{
    return answered(captions_of(state, id, language));
}

std::expected<void, CommandError> reveal_captions(state::AppState& state, const SystemOpener& opener, RecordingId id)
{
    return answered(open_captions_folder(state, opener, id));
}

} // namespace pellix_desktop_lib::commands::transcripts
