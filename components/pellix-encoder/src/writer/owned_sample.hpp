#pragma once

// A sample the writer keeps: the capture thread's borrowed planes or audio copied into buffers
// that are reused from sample to sample, so that the steady state allocates nothing.

#include <array>
#include <cstdint>
#include <vector>

#include "PellixBridge.h"
#include "pellix_core/domain/track_kind.hpp"

namespace pellix_encoder::writer {

struct OwnedSample {
    pellix_core::domain::TrackKind kind = pellix_core::domain::TrackKind::Screen;
    // On the movie's timeline: host time less the pauses before it less the session start.
    std::int64_t time_ns = 0;

    // Video: PELLIX_PIX_* planes with the producer's strides.
    int width = 0;
    int height = 0;
    int pixel_format = 0;
    int plane_count = 0;
    std::array<std::vector<std::uint8_t>, 3> planes;
    std::array<int, 3> strides{};

    // Audio: interleaved PELLIX_SAMPLE_* frames.
    int sample_rate = 0;
    int channels = 0;
    int sample_format = 0;
    int frame_count = 0;
    std::vector<std::uint8_t> audio;
};

// Sizes `target`'s first plane for a picture of `width` × `height` in the widest format (BGRA) with
// the padding a copy gets, zero-filled, so that copies of pictures up to that size reuse memory
// that is already there.
void reserve_picture(OwnedSample& target, int width, int height);

// Copies the media of `sample` into `target`, reusing its buffers. False, with nothing to rely
// on in `target`, when the sample is not of the kind's media type or does not describe media that
// can be read safely (sizes, strides, formats, missing pointers).
bool copy_media(pellix_core::domain::TrackKind kind, const pellix_sample& sample, OwnedSample& target);

} // namespace pellix_encoder::writer
