#pragma once

// The camera cut-out: every frame of a movie's first video track with the person kept and the
// background made transparent, written as a ProRes 4444 movie with alpha. Frames are decoded on
// a thread of their own, segmented and encoded on a few worker threads, and written in order on
// the calling thread; every thread has been joined when this returns. The movie is written beside
// the output under a temporary name and renamed over it only when complete, so the output is never missing nor half written; the
// temporary file is removed on every failure.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "PellixBridge.h"
#include "pellix_core/result.hpp"

namespace pellix_bridge::vision {

inline constexpr const char* no_camera_video_message = "This recording has no camera video.";
inline constexpr const char* cutout_failure_prefix = "Background removal failed: ";

struct CutoutOptions {
    // Worker threads that segment frames; 0 takes one per processor this thread may run on.
    int workers = 0;
};

// Called between frames with the share of the movie done; see camera_cutout_reply.
using CutoutProgress = std::function<void(double fraction)>;

// The estimate of the frames written (duration × nominal frame rate, truncated), or the reply's
// error text as a platform error.
[[nodiscard]] pellix_core::Result<std::int64_t> cut_out_camera(const std::filesystem::path& input,
    const std::filesystem::path& output, const CutoutProgress& progress, CutoutOptions options = {});

// {"frames": n} or {"error": text}. Progress: the first written frame, then each time its time
// over the movie's duration has grown by 0.02 since the last report, capped at 1. NULL paths are
// an invalid path.
std::string camera_cutout_reply(const char* input, const char* output, pellix_progress_fn progress, void* context);

} // namespace pellix_bridge::vision
