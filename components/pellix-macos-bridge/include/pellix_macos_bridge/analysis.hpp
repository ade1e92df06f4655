#pragma once

// What the module measures in a recorded movie: its audio tracks and its microphone levels. Both
// calls block their thread while the module reads the movie (a whole track, for the levels).

#include <cstdint>
#include <filesystem>
#include <vector>

#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi {

struct AudioTrackInfo {
    // Channels of the track's format; 0 when the movie does not say.
    std::uint32_t channels = 0;
    // Seconds.
    double duration = 0;

    friend bool operator==(const AudioTrackInfo&, const AudioTrackInfo&) = default;
};

// The movie's audio tracks in its track order, empty when it has none. The path goes to the module
// byte for byte (a Linux file name need not be UTF-8); InvalidInput "path contains NUL", without
// asking the module, when it holds a NUL byte.
pellix_core::Result<std::vector<AudioTrackInfo>> audio_tracks(const BridgeApi& api, const std::filesystem::path& movie);

// One level in dB per 100 ms of the movie's microphone track (its first one-channel audio track),
// empty when it has none; the path as for audio_tracks.
pellix_core::Result<std::vector<float>> mic_levels(const BridgeApi& api, const std::filesystem::path& movie);

} // namespace pellix_macos_bridge::ffi
