#pragma once

// The module's media utilities: a recording's video size, importing a movie, one audio track of a
// movie alone, converting a picture and putting a file on the clipboard. Each call blocks its thread until the module is done (an
// import copies the whole movie). Paths go to the module byte for byte, since a Linux file name
// need not be UTF-8; a path holding a NUL byte is InvalidInput "bad path" without asking the
// module.

#include <cstdint>
#include <filesystem>

#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi {

inline constexpr std::string_view unreadable_picture_message = "Pellix can't read that picture. Try a JPEG, PNG or HEIC.";
inline constexpr std::string_view clipboard_failure_message = "could not copy to the clipboard";

struct VideoSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// The stored pixel size of the movie's first video track. The module's "error" is a Platform error
// with its text ("This recording has no video."); a reply without both sizes as unsigned 32-bit
// integers is Serialization naming the field.
pellix_core::Result<VideoSize> video_size(const BridgeApi& api, const std::filesystem::path& movie);

// Copies `source`'s streams into a QuickTime movie at `destination` and gives the copy's length in
// milliseconds; the module's "error" ("Pellix can't read video from that file. Try an MP4 or
// MOV.", "Import failed: ...") is a Platform error with its text.
pellix_core::Result<std::uint64_t> import_movie(
    const BridgeApi& api, const std::filesystem::path& source, const std::filesystem::path& destination);

// Copies audio track `track` of `movie` alone into an MPEG-4 file at `destination`: true once it is
// there, false when the movie has no such track; the module's "error" is a Platform error.
pellix_core::Result<bool> copy_audio_track(
    const BridgeApi& api, const std::filesystem::path& movie, const std::filesystem::path& destination, std::int32_t track);

// Writes a JPEG copy of the picture with its longer side at most `max_pixel_size`; the module's
// false is InvalidInput `unreadable_picture_message`, a fault of the picture the user chose.
pellix_core::Result<void> convert_image(const BridgeApi& api, const std::filesystem::path& source,
    const std::filesystem::path& destination, std::int32_t max_pixel_size);

// Puts the file on the clipboard; the module's false (no GTK main loop, GTK refused) is Platform
// `clipboard_failure_message`.
pellix_core::Result<void> copy_file(const BridgeApi& api, const std::filesystem::path& file);

} // namespace pellix_macos_bridge::ffi
