#pragma once

// The pointer's button presses, and the zoom regions that bursts of them suggest.

#include <cstdint>
#include <span>
#include <vector>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_render/tracks/cursor_track.hpp"

namespace pellix_render::zoom {

struct CursorClick {
    // Where the pointer was as the button went down, in fractions of the captured area.
    double x = 0;
    double y = 0;
    std::uint32_t t = 0;

    friend bool operator==(const CursorClick&, const CursorClick&) = default;
};

// Each event whose button is down while the one before it was up (the first event counts when
// pressed), in track order.
std::vector<CursorClick> cursor_clicks(std::span<const tracks::CursorEvent> track);

// Regions that follow the cursor through each burst of clicks: a click more than 3 s after the one
// before starts a new burst; a burst's region opens 400 ms before its first click and closes
// 1.8 s after its last (1.2 s long at least, never past `duration_ms`); a region opening within
// 1.5 s of the previous one's end extends that one instead. Sorted by start, each start < end.
// Expects the clicks in time order, as cursor_clicks gives them for a sorted track.
std::vector<pellix_core::domain::editor::ZoomRegion> zoom_regions_from_clicks(
    std::span<const CursorClick> clicks, std::uint32_t duration_ms, double scale);

} // namespace pellix_render::zoom
