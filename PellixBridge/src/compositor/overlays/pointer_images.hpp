#pragma once

// The pointer as the export draws it, made once per kind and size: the cursor pictures of the
// module (the same the editor draws, premultiplied once per export) scaled to the frame's size
// unit with their soft shadow baked in, and the discs of the "dot" and "outline" looks.
//
// Sizes are rounded to 1/16 pixel, so a zoom that changes the unit a little every frame reuses
// the drawings it made a moment before; the shadow is blurred once per drawing, never per frame.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "compositor/canvas.hpp"
#include "cursor/cursor_images.hpp"

namespace pellix_bridge::compositor::overlays {

// A drawing and where its point (the hot spot, the disc's centre) is, in its pixels from its
// top-left corner.
struct PointerImage {
    Canvas image;
    double point_x = 0;
    double point_y = 0;
};

enum class DiscLook { Dot, Outline };

class PointerImages {
public:
    // The kind named (any other name: the arrow) at `unit` canvas pixels per point; none when no
    // picture of either can be had or the unit is not above 0.
    const PointerImage* cursor(std::string_view kind, double unit);
    // The largest side of the kind's picture in points, for bounding the unit.
    std::optional<double> cursor_extent(std::string_view kind);

    const PointerImage* disc(DiscLook look, double unit);

private:
    struct Picture {
        Canvas premultiplied;
        cursor::CursorMetrics metrics;
    };

    const Picture* picture(std::string_view kind);
    const Picture* picture_of(std::size_t kind);

    std::array<std::optional<Picture>, cursor::cursor_kind_count> m_pictures;
    std::array<bool, cursor::cursor_kind_count> m_tried{};
    std::map<std::pair<const Picture*, long>, PointerImage> m_cursors;
    std::map<std::pair<DiscLook, long>, PointerImage> m_discs;
};

// The outer radius of a disc look, in points, its shadow left aside.
double disc_extent(DiscLook look);

} // namespace pellix_bridge::compositor::overlays
