/*
 * Turns a stored transcript into caption text as JSON, SRT or WebVTT. The command settles the
 * format first, so an unknown name is a usage error even when the transcript does not exist; the
 * helper then reads the file, builds cues from its segments and hands them to the chosen
 * formatter.
 */
#include "captions_command.hpp"

#include <string_view>

#include "pellix_transcribe/captions/caption_cues.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"
#include "pellix_transcribe/captions/subtitle_text.hpp"
#include "pellix_transcribe/transcript/transcript_file.hpp"

namespace pellix_analyze {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::transcript::CaptionTrack;

enum class CaptionFormat { Json, SubRip, WebVtt };

// The match is exact and case-sensitive: "SRT" gives nullopt, which the command reports as a usage
// error.
std::optional<CaptionFormat> format_named(std::string_view name)
{
    if (name == "json")
        return CaptionFormat::Json;
    if (name == "srt")
        return CaptionFormat::SubRip;
    if (name == "vtt")
        return CaptionFormat::WebVtt;
    return std::nullopt;
}

Result<std::string> captions_text(const std::string& transcript_path, CaptionFormat format)
{
    auto transcript = PELLIX_TRY(pellix_transcribe::transcript::read_transcript(transcript_path));
    // PELLIX_TRY has already returned any read error; an empty value here means there was no
    // transcript.
    if (!transcript)
        return std::unexpected(CoreError::not_found("no transcript at " + transcript_path));
    // SRT and WebVTT receive just the cues, while the JSON form also gets the track's locale and
    // flag.
    CaptionTrack track{transcript->locale, false, pellix_transcribe::captions::build_caption_cues(transcript->segments)};
    switch (format) {
    case CaptionFormat::SubRip:
        return pellix_transcribe::captions::to_srt(track.cues);
    case CaptionFormat::WebVtt:
        return pellix_transcribe::captions::to_vtt(track.cues);
    case CaptionFormat::Json:
        break;
    }
    return pellix_transcribe::captions::caption_json_text(track);
}

} // namespace

CommandOutcome captions_command(std::span<const std::string> arguments)
{
    if (arguments.empty() || arguments.size() > 2)
        return std::unexpected("captions takes a transcript file and json, srt or vtt");
    std::optional<CaptionFormat> format = arguments.size() == 2 ? format_named(arguments[1]) : CaptionFormat::Json;
    // The format can be empty only when a second argument was given, so reading arguments[1] for
    // the message stays in range.
    if (!format)
        return std::unexpected("unknown caption format " + arguments[1] + " (json, srt or vtt)");
    return captions_text(arguments[0], *format);
}

} // namespace pellix_analyze
