#pragma once

// What the module measures in a recorded movie: its audio tracks, its microphone levels and the
// faces of a camera movie. Each call blocks its thread while the module reads the movie (a whole
// track, for the levels and faces).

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

// One analysed frame of a camera movie with a face in it.
struct FaceSample {
    // The frame's presentation time in whole milliseconds.
    double t = 0;
    // The largest face's centre as fractions of the frame, 0 at the left and top edges.
    double x = 0;
    double y = 0;
    // The face's height over the frame's.
    double size = 0;

    friend bool operator==(const FaceSample&, const FaceSample&) = default;
};

// The movie's audio tracks in its track order, empty when it has none. The path goes to the module
// byte for byte (a Linux file name need not be UTF-8); InvalidInput "path contains NUL", without
// asking the module, when it holds a NUL byte.
pellix_core::Result<std::vector<AudioTrackInfo>> audio_tracks(const BridgeApi& api, const std::filesystem::path& movie);

// One level in dB per 100 ms of the movie's microphone track (its first one-channel audio track),
// empty when it has none; the path as for audio_tracks.
pellix_core::Result<std::vector<float>> mic_levels(const BridgeApi& api, const std::filesystem::path& movie);

// The face in the camera movie five times a second of video, in ascending t (frames without a face
// left out), empty for a movie without video; the path as for audio_tracks.
pellix_core::Result<std::vector<FaceSample>> face_track(const BridgeApi& api, const std::filesystem::path& movie);

} // namespace pellix_macos_bridge::ffi
