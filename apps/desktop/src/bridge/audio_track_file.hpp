#pragma once

// Where the copy of one audio track of a bundle's movie is kept ("recording.mov?audio=1" plays
// that track alone), decided alike by the UI process, which makes the copies, and by the web
// process's media source element, which only reads them. Like asset_access.hpp, this depends on
// nothing but the C++ library.
//
// The copies lie in the bundle's ".audio-tracks" folder, named after the movie, the track and the
// movie's size and modification time ("recording.mov.1.10427347-1734445731000000000.m4a"), so a
// movie changed since never reads an old copy.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/asset_access.hpp"

namespace pellix_desktop_lib::bridge {

inline constexpr unsigned largest_audio_track = 15;
inline constexpr std::string_view audio_track_folder_name = ".audio-tracks";

struct AudioTrackRequest {
    unsigned track = 0;
    // "audio=N&probe": only whether the track is there, its copy made when missing. Pages may
    // reach assets as pictures and media only, so a probe is answered as a picture: a tiny one
    // when the track is there, none (204) when not.
    bool probe = false;
    friend bool operator==(const AudioTrackRequest&, const AudioTrackRequest&) = default;
};

// What an asset address's query asks for: none without "audio=" (a query of anything else names
// the file itself); MalformedPath for "audio=" and anything but a number up to
// `largest_audio_track`, optionally followed by "&probe".
std::expected<std::optional<AudioTrackRequest>, AssetRefusal> audio_track_query(std::string_view query);

// "<bundle>/.audio-tracks" for a canonical movie path lying directly in a bundle folder
// ("<…>/<name>.pellix/<movie>"); none for any other file, whose tracks are never copied.
std::optional<std::string> audio_track_folder(std::string_view movie_path);

// The beginning of every copy's name of that movie's track, "<movie name>.<track>.".
std::string audio_track_copy_prefix(std::string_view movie_path, unsigned track);

// The full path of the copy of `track` of `movie` as it is now; none as for audio_track_folder.
std::optional<std::string> audio_track_copy_path(const AssetFile& movie, unsigned track);

} // namespace pellix_desktop_lib::bridge
