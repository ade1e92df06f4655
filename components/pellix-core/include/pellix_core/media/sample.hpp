#pragma once

// Builders of the pellix_sample a producer hands on: every producer, in the native module and in
// the back end, fills the header (size, flags, kind, times) the same way through them. A sample
// only points to its pixels or sound; they stay the producer's and must outlive the hand-over.

#include <array>
#include <cstdint>

#include "PellixBridge.h"

namespace pellix_core::media {

struct VideoPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pixel_format = PELLIX_PIX_NV12; // PELLIX_PIX_*
    std::array<const std::uint8_t*, 3> planes{};
    std::array<std::int32_t, 3> strides{};
};

struct AudioChunk {
    std::int32_t sample_rate = 0;
    std::int32_t channels = 0;
    std::int32_t sample_format = PELLIX_SAMPLE_F32; // PELLIX_SAMPLE_*
    std::int32_t frame_count = 0;
    const std::uint8_t* data = nullptr;
};

// A valid, ready video sample presented at `pts` (dts the same); `duration` is left invalid when
// the producer does not know it.
pellix_sample video_sample(pellix_time pts, const VideoPicture& picture, pellix_time duration = {});

// A valid, ready audio sample presented at `pts` (dts the same), lasting frame_count ÷ sample_rate
// seconds in nanoseconds, truncated; an invalid duration when the rate is not positive.
pellix_sample audio_sample(pellix_time pts, const AudioChunk& chunk);

} // namespace pellix_core::media
