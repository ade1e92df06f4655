/*
 * Turns a transcript into JSON text, stores that text as a recording's transcript file and reads
 * it back; a failure at one step is returned before the next begins.
 */
#include "pellix_transcribe/transcript/transcript_file.hpp"

#include "file/bundle_file.hpp"
#include "pellix_core/domain/language.hpp"
#include "pellix_core/domain/transcript_json.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_transcribe::transcript {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::transcript::Transcript;

Result<std::string> transcript_text(const Transcript& transcript)
{
    auto text = pellix_core::json::to_text(transcript, pellix_core::json::Layout::Pretty);
    if (!text)
        return std::unexpected(CoreError(std::move(text).error()));
    return std::move(*text);
}

Result<void> write_transcript(const std::filesystem::path& bundle_dir, const Transcript& transcript)
{
    // Checked before any text is made, so a locale that is no valid language ends the call with
    // the stored transcript still as it was.
    PELLIX_TRY(pellix_core::domain::check_language(transcript.locale));
    std::string text = PELLIX_TRY(transcript_text(transcript));
    return file::replace_whole_file(bundle_dir / pellix_storage::project::transcript_file, text);
}

// An empty optional is not an error: translate_captions answers it with "transcribe the recording
// first".
Result<std::optional<Transcript>> read_transcript(const std::filesystem::path& path)
{
    return file::read_json_if_present<Transcript>(path);
}

} // namespace pellix_transcribe::transcript
