/*
 * Turns an asset query into a track request and, separately, a movie's path, size and modification
 * time into the path of one track's copy. The full path joins the folder and the name prefix built
 * here, so a movie outside a bundle folder stops it at the folder step.
 */
#include "bridge/audio_track_file.hpp"

#include <charconv>

namespace pellix_desktop_lib::bridge {
namespace {

constexpr std::string_view track_query_key = "audio=";
constexpr std::string_view probe_suffix = "&probe";
constexpr std::string_view bundle_suffix = ".pellix";

// Without a slash rfind answers npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string_view file_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

} // namespace

std::expected<std::optional<AudioTrackRequest>, AssetRefusal> audio_track_query(std::string_view query)
{
    // Built in place: g++ 12 takes a moved empty optional for a read of its unset value.
    if (!query.starts_with(track_query_key))
        return std::expected<std::optional<AudioTrackRequest>, AssetRefusal>(std::in_place);
    std::string_view digits = query.substr(track_query_key.size());
    const bool probe = digits.ends_with(probe_suffix);
    if (probe)
        digits.remove_suffix(probe_suffix.size());
    unsigned track = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), track);
    // from_chars takes no sign or space and stops at the first non-digit, so `end` must reach the
    // last character: "7" passes, "1x" stops early, "16" exceeds the largest track, "007" is too
    // long, and "07" passes as 7.
    if (digits.empty() || digits.size() > 2 || error != std::errc() || end != digits.data() + digits.size() || track > largest_audio_track)
        return std::unexpected(AssetRefusal::MalformedPath);
    return std::optional<AudioTrackRequest>(AudioTrackRequest{track, probe});
}

std::optional<std::string> audio_track_folder(std::string_view movie_path)
{
    const auto slash = movie_path.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return std::nullopt;
    const std::string_view bundle = movie_path.substr(0, slash);
    const std::string_view bundle_name = file_name(bundle);
    // The size test refuses a folder called just ".pellix", which has no name before the suffix.
    if (bundle_name.size() <= bundle_suffix.size() || !bundle_name.ends_with(bundle_suffix))
        return std::nullopt;
    std::string folder(bundle);
    folder += '/';
    folder += audio_track_folder_name;
    return folder;
}

std::string audio_track_copy_prefix(std::string_view movie_path, unsigned track)
{
    // The closing dot keeps track 1's prefix from also matching the copies of track 12.
    std::string prefix(file_name(movie_path));
    prefix += '.';
    prefix += std::to_string(track);
    prefix += '.';
    return prefix;
}

std::optional<std::string> audio_track_copy_path(const AssetFile& movie, unsigned track)
{
    auto folder = audio_track_folder(movie.path());
    if (!folder)
        return std::nullopt;
    *folder += '/';
    *folder += audio_track_copy_prefix(movie.path(), track);
    *folder += std::to_string(movie.size());
    *folder += '-';
    *folder += std::to_string(movie.modified_ns());
    *folder += ".m4a";
    return folder;
}

} // namespace pellix_desktop_lib::bridge
