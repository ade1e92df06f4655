#pragma once

// A JPEG copy of a picture with its longer side at most `max_pixel_size`. The media module writes
// it into a private folder under the temporary folder; only a picture it made is copied beside
// `destination` and renamed onto it, so a thumbnail or a background is there whole or not at
// all (later calls trust any file that exists), and a refused picture leaves the destination's
// folder untouched. A picture the module cannot read (a folder, a FIFO, text, a damaged file) is
// InvalidInput "Pellix can't read that picture. Try a JPEG, PNG or HEIC.".

#include <cstdint>
#include <filesystem>

#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_desktop_lib::commands::backgrounds {

inline constexpr std::int32_t thumbnail_pixel_size = 240;
inline constexpr std::int32_t background_pixel_size = 3840;

[[nodiscard]] pellix_core::Result<void> copy_picture(const pellix_macos_bridge::ffi::BridgeApi& bridge,
    const std::filesystem::path& source, const std::filesystem::path& destination, std::int32_t max_pixel_size);

} // namespace pellix_desktop_lib::commands::backgrounds
