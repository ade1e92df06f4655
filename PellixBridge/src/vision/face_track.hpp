#pragma once

// Where the camera wearer's face is, five times a second of a camera movie. Every frame is
// decoded, but the detector looks only at the first frame whose time reaches the next sampling
// time, which then moves on to that frame's time + 0.2 s, a face found or not. The detector sees a
// grey copy at most 640 pixels on its long side, so a 4K camera costs about what a small one does,
// on worker threads while the next frames are decoded (detection_pool.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pellix_core/result.hpp"

namespace pellix_bridge::vision {

inline constexpr double face_sampling_seconds = 0.2;
inline constexpr int face_working_side = 640;

// One analysed frame with a face: its time in whole milliseconds (rounded half away from zero),
// the largest face's centre as fractions of the frame (origin top left) and its height over the
// frame's.
struct FaceSample {
    double t = 0;
    double x = 0;
    double y = 0;
    double size = 0;
};

// The samples in time order, empty for a movie without video. A movie that cannot be read, a
// missing cascade (see face_detector.hpp) and a detector failure fail the whole call.
[[nodiscard]] pellix_core::Result<std::vector<FaceSample>> track_faces(
    const std::filesystem::path& movie, const std::optional<std::filesystem::path>& cascade = {});

// Same, as the detector sees every frame: what the sampling saves, for comparison.
[[nodiscard]] pellix_core::Result<std::vector<FaceSample>> track_faces_every_frame(
    const std::filesystem::path& movie, const std::optional<std::filesystem::path>& cascade = {});

// {"samples":[{"t","x","y","size"},...]} or {"error": text}; `path` is borrowed, NULL is an
// invalid path.
std::string face_track_reply(const char* path);

} // namespace pellix_bridge::vision
