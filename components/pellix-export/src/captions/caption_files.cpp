/*
 * Writes a recording's caption tracks as SubRip files beside the exported video. Each track's cues
 * go through retime_cues to reach output time, are rounded to whole milliseconds and put on one
 * line, and then to_srt turns them into the file's text. The caller gets no result: a captions
 * folder that can't be opened means no files, and a file that can't be written is logged while the
 * next track goes on.
 */
#include "pellix_export/captions/caption_files.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "pellix_core/domain/language.hpp"
#include "pellix_core/domain/transcript.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_export/captions/retime_cues.hpp"
#include "pellix_export/job/edit_timeline.hpp"
#include "pellix_storage/file/replace_file.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"
#include "pellix_transcribe/captions/subtitle_text.hpp"

namespace pellix_export::captions {
namespace {

using pellix_core::domain::editor::ClipSegment;
using pellix_core::domain::transcript::CaptionCue;
using pellix_core::domain::transcript::CaptionTrack;

constexpr std::string_view log_target = "pellix_export::service";

// A cue of a SubRip file is one line before `to_srt` wraps it again.
std::string on_one_line(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The first half of a CR LF pair is dropped and the LF then becomes the space, so "a\r\nb"
        // gives "a b" and not two spaces.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    return out;
}

std::uint32_t whole_ms(double ms)
{
    constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t rounded = job::round_ms(ms);
    // A time past the 32-bit range (about 49.7 days) stays at the top value; a plain cast would
    // wrap it round to an early time.
    return rounded > top ? top : static_cast<std::uint32_t>(rounded);
}

std::vector<CaptionCue> output_cues(const CaptionTrack& track, std::span<const ClipSegment> segments)
{
    std::vector<CaptionCue> cues;
    for (const job::RetimedCue& cue : retime_cues(track.cues, segments)) {
        CaptionCue& out = cues.emplace_back();
        out.start_ms = whole_ms(cue.start_ms);
        out.end_ms = whole_ms(cue.end_ms);
        out.text = on_one_line(cue.text);
    }
    return cues;
}

void write_track(const CaptionTrack& track, std::span<const ClipSegment> segments,
    const std::filesystem::path& output_path)
{
    // The language becomes part of the file name below, so a track whose language is not a valid
    // tag is skipped.
    if (!pellix_core::domain::is_language_tag(track.language))
        return;
    std::filesystem::path target = output_path;
    // The video's own extension is replaced and the dot added: "clip.mp4" with language "en"
    // becomes "clip.en.srt".
    target.replace_extension(track.language + ".srt");
    const std::string text = pellix_transcribe::captions::to_srt(output_cues(track, segments));
    auto written = pellix_storage::file::replace_file(target, text);
    if (!written)
        pellix_core::log::warn(log_target, "could not write caption file", {{"err", written.error().error.display()}});
}

} // namespace

void write_caption_files(const std::filesystem::path& bundle_dir, std::span<const ClipSegment> segments,
    const std::filesystem::path& output_path)
{
    std::error_code failure;
    std::filesystem::directory_iterator listing(bundle_dir / "captions", failure);
    if (failure)
        return;
    for (const CaptionTrack& track : pellix_transcribe::captions::list_caption_tracks(std::move(listing)))
        write_track(track, segments, output_path);
}

} // namespace pellix_export::captions
