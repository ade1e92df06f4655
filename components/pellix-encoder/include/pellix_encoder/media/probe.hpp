#pragma once

// What crash recovery needs to know of a movie file: whether it is usable, how long it is, and
// whether it shows anything.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pellix_encoder::media {

struct MediaInfo {
    std::uint32_t duration_ms = 0; // truncated; saturated at the 32-bit limit
    bool has_video = false;

    friend bool operator==(const MediaInfo&, const MediaInfo&) = default;
};

// None for a missing file, an empty path, anything but a regular local file, a still picture, a
// file that is not a movie, or one without a duration. A movie cut short while being written (its
// container states no duration) is measured from its packets. Never fails otherwise.
std::optional<MediaInfo> probe_media(const std::filesystem::path& path);

} // namespace pellix_encoder::media
