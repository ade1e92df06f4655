/*
 * Stores a caption track as three sibling files, JSON, SubRip and WebVTT, and loads tracks back
 * from the JSON one alone. Writing first builds all paths and texts in memory, then makes the
 * folder, then replaces the files one by one. Listing filters a folder by file name and passes
 * each match through the single-track reader.
 */
#include "pellix_transcribe/captions/caption_files.hpp"

#include <system_error>

#include "file/bundle_file.hpp"
#include "pellix_core/domain/transcript_json.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_storage/project/bundle_files.hpp"
#include "pellix_transcribe/captions/subtitle_text.hpp"

namespace pellix_transcribe::captions {
namespace {

namespace fs = std::filesystem;
using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::transcript::CaptionTrack;

struct CaptionFile {
    fs::path path;
    std::string content;
};

// Only what follows the last dot counts, so a temporary "en.json.tmp" ends in "tmp" and is passed
// over. A dot at position 0 is refused because no language would stand before it.
bool is_caption_json_name(const fs::path& name)
{
    const std::string& text = name.native();
    std::size_t dot = text.rfind('.');
    return dot != std::string::npos && dot > 0
        && std::string_view(text).substr(dot + 1) == pellix_storage::project::json_caption_extension;
}

// The three files with their contents, made before anything is written so that a track that
// cannot be written leaves the folder as it was.
Result<std::vector<CaptionFile>> caption_files(const fs::path& bundle_dir, const CaptionTrack& track)
{
    using namespace pellix_storage::project;
    fs::path json_path = PELLIX_TRY(caption_path(bundle_dir, track.language, json_caption_extension));
    fs::path subrip_path = PELLIX_TRY(caption_path(bundle_dir, track.language, subrip_caption_extension));
    fs::path webvtt_path = PELLIX_TRY(caption_path(bundle_dir, track.language, webvtt_caption_extension));
    std::string json = PELLIX_TRY(caption_json_text(track));
    std::vector<CaptionFile> files;
    files.push_back({std::move(json_path), std::move(json)});
    files.push_back({std::move(subrip_path), to_srt(track.cues)});
    files.push_back({std::move(webvtt_path), to_vtt(track.cues)});
    return files;
}

} // namespace

Result<std::string> caption_json_text(const CaptionTrack& track)
{
    auto text = pellix_core::json::to_text(track, pellix_core::json::Layout::Pretty);
    if (!text)
        return std::unexpected(CoreError(std::move(text).error()));
    return std::move(*text);
}

Result<void> write_caption_files(const fs::path& bundle_dir, const CaptionTrack& track)
{
    std::vector<CaptionFile> files = PELLIX_TRY(caption_files(bundle_dir, track));
    std::error_code error;
    fs::create_directories(bundle_dir / pellix_storage::project::captions_folder, error);
    if (error)
        return std::unexpected(CoreError(pellix_core::IoError(error)));
    // The order is JSON, SubRip, WebVTT, and the first failure ends the loop: if the second
    // replacement fails, the JSON is already new and the WebVTT file is not touched.
    for (const CaptionFile& file : files)
        PELLIX_TRY(file::replace_whole_file(file.path, file.content));
    return {};
}

Result<std::optional<CaptionTrack>> read_caption_track(const fs::path& path)
{
    return file::read_json_if_present<CaptionTrack>(path);
}

// Tracks keep the order in which the folder yields its entries, which is unspecified, so nothing
// may rely on it.
std::vector<CaptionTrack> list_caption_tracks(fs::directory_iterator listing)
{
    std::vector<CaptionTrack> tracks;
    std::error_code error;
    for (auto entry = listing; entry != fs::directory_iterator(); entry.increment(error)) {
        if (error)
            break;
        if (!is_caption_json_name(entry->path().filename()))
            continue;
        auto track = read_caption_track(entry->path());
        // A file that cannot be read as a track, or that vanished since it was listed, is left
        // out, so one bad file does not hide the others.
        if (track && *track)
            tracks.push_back(std::move(**track));
    }
    return tracks;
}

} // namespace pellix_transcribe::captions
