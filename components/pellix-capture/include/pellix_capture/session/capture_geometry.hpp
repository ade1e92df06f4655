#pragma once

// Sizes of what a recording captures: points of the desktop become the movie's pixels.

#include <cstdint>

#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"

namespace pellix_capture::session {

struct PointSize {
    double width = 0;
    double height = 0;
};

struct PixelSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Each side: size × scale rounded to the nearest pixel (halves away from zero), at least 2, then
// made even by adding 1 to an odd value, as 4:2:0 video needs. A scale below 1 (or not a number)
// counts as 1; a side that is not a number counts as 0, and one beyond 2^30 pixels stops there.
PixelSize pixel_dims(PointSize size, double scale);

// The part of `area` (points relative to the display's top-left corner) that lies on a display of
// `display_size`. Errors, all invalid input: "area is not a finite rectangle", "area is smaller
// than one point", and "area is outside the display" when less than a point of it is on it.
[[nodiscard]] pellix_core::Result<targets::Frame> clip_area(
    const pellix_core::domain::recording::CaptureSource::Area& area, PointSize display_size);

} // namespace pellix_capture::session
