/*
 * Rasterises pointer shapes that are kept as short lists of strokes, polygons and rings in point
 * coordinates, with y growing downwards. built_in_picture picks a Drawing by kind and tests a grid
 * of sample points in each pixel against its parts. A sample inside a part counts as black, and
 * one that is inside only after the parts are grown by the rim counts as white. The two shares
 * then become the pixel's grey level and alpha.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <variant>
#include <vector>

#include "cursor/cursor_images.hpp"

// Simple drawings of the nine shapes for machines without a cursor theme: black shapes with a
// white rim of one point, 24 points square, drawn straight at the sprite's scale.

namespace pellix_bridge::cursor {
namespace {

// Also the width and height reported in the metrics. At a sprite_scale of 4 the picture is 96 by
// 96 pixels.
constexpr double side = 24;
constexpr double rim = 1;
// Samples per pixel along each axis, for smooth edges.
constexpr int samples = 4;

struct Point {
    double x = 0;
    double y = 0;
};

// A line with round ends.
struct Stroke {
    Point from;
    Point to;
    double width = 0;
};

// Corners are listed in order around the outline, and the last one joins back to the first.
struct Polygon {
    std::vector<Point> corners;
};

struct Ring {
    Point centre;
    double inner = 0;
    double outer = 0;
};

using Part = std::variant<Stroke, Polygon, Ring>;

// The hot spot shares the coordinates of the parts. The order of the parts doesn't matter, as a
// sample counts once however many of them cover it.
struct Drawing {
    Point hot;
    std::vector<Part> parts;
};

// Projects p onto the line and holds t within the segment, so past an end the distance is to that
// end, which is what rounds a stroke. From (13, 4) to the segment (0, 0)–(10, 0), t is held at 1
// and the distance is 5. A segment of no length acts as a point.
double distance_to_segment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length_squared = dx * dx + dy * dy;
    const double t = length_squared == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length_squared, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Even-odd rule: each edge crossed by a ray from p towards larger x flips the answer.
bool inside_polygon(Point p, const std::vector<Point>& corners)
{
    bool inside = false;
    for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const Point& a = corners[i];
        const Point& b = corners[j];
        // The first test passes only when the ends lie on different sides of p.y, so a horizontal
        // edge never reaches the division, and a corner at exactly p.y isn't counted twice when
        // the outline passes through it.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Whether the part, grown by `grow` points on every side, covers `p`.
bool covers(const Part& part, Point p, double grow)
{
    if (const auto* stroke = std::get_if<Stroke>(&part))
        return distance_to_segment(p, stroke->from, stroke->to) <= stroke->width / 2 + grow;
    if (const auto* ring = std::get_if<Ring>(&part)) {
        const double distance = std::hypot(p.x - ring->centre.x, p.y - ring->centre.y);
        // Growing also narrows the hole, so the rim shows on both sides: 6.5 to 9 grown by 1
        // covers 5.5 to 10.
        return distance >= ring->inner - grow && distance <= ring->outer + grow;
    }
    const auto& polygon = std::get<Polygon>(part);
    if (inside_polygon(p, polygon.corners))
        return true;
    // Outside the outline, a point still counts when it is within `grow` of an edge, which rounds
    // the rim at the corners.
    for (std::size_t i = 0, j = polygon.corners.size() - 1; i < polygon.corners.size(); j = i++) {
        if (distance_to_segment(p, polygon.corners[i], polygon.corners[j]) <= grow)
            return true;
    }
    return false;
}

Drawing arrow()
{
    return {{4, 4}, {Polygon{{{4, 4}, {4, 20}, {8, 16.5}, {10.5, 22}, {13, 21}, {10.5, 15.5}, {15.5, 15.5}}}}};
}

Drawing ibeam()
{
    return {{12, 12}, {Stroke{{12, 5}, {12, 19}, 1.5}, Stroke{{9.5, 4.5}, {14.5, 4.5}, 1.5}, Stroke{{9.5, 19.5}, {14.5, 19.5}, 1.5}}};
}

// The finger is 3 wide and starts at y 5.5, so its round end peaks at y 4, exactly on the hot
// spot.
Drawing pointing_hand()
{
    return {{9, 4}, {Stroke{{9, 5.5}, {9, 14}, 3}, Stroke{{11.5, 16}, {14, 16}, 8}}};
}

Drawing open_hand()
{
    return {{12, 12},
        {Stroke{{8, 7}, {8, 13}, 2.4}, Stroke{{10.7, 6}, {10.7, 13}, 2.4}, Stroke{{13.4, 6}, {13.4, 13}, 2.4},
            Stroke{{16, 7}, {16, 13}, 2.4}, Stroke{{5.5, 12.5}, {8, 16}, 2.4}, Stroke{{11, 16}, {13, 16}, 8}}};
}

Drawing closed_hand()
{
    return {{12, 12}, {Stroke{{8, 11}, {16, 11}, 4}, Stroke{{11, 15}, {13, 15}, 8}}};
}

Drawing double_arrow(bool horizontal)
{
    // Drawn left to right, then turned a quarter when it points up and down.
    const auto place = [horizontal](double along, double across) {
        return horizontal ? Point{along, across} : Point{across, along};
    };
    return {{12, 12},
        {Stroke{place(6, 12), place(18, 12), 2}, Polygon{{place(2, 12), place(7, 7.5), place(7, 16.5)}},
            Polygon{{place(22, 12), place(17, 7.5), place(17, 16.5)}}}};
}

Drawing crosshair()
{
    return {{12, 12}, {Stroke{{12, 3}, {12, 21}, 1.5}, Stroke{{3, 12}, {21, 12}, 1.5}}};
}

Drawing not_allowed()
{
    return {{12, 12}, {Ring{{12, 12}, 6.5, 9}, Stroke{{7.2, 16.8}, {16.8, 7.2}, 2.5}}};
}

// The numbers must keep the order of theme_names and cursor_names, or a kind would get another
// shape's drawing. Any number past 7 gives not_allowed.
Drawing drawing_of(std::size_t kind)
{
    switch (kind) {
    case 0:
        return arrow();
    case 1:
        return ibeam();
    case 2:
        return pointing_hand();
    case 3:
        return open_hand();
    case 4:
        return closed_hand();
    case 5:
        return double_arrow(true);
    case 6:
        return double_arrow(false);
    case 7:
        return crosshair();
    default:
        return not_allowed();
    }
}

} // namespace

CursorPicture built_in_picture(std::size_t kind)
{
    const Drawing drawing = drawing_of(kind);
    // Always has a value, as 24 points make 96 pixels, well within the accepted range.
    const PixelSize pixels = *sprite_pixel_size(side, side);
    CursorPicture picture{{drawing.hot.x, drawing.hot.y, side, side}, pixels, {}};
    picture.rgba.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
    constexpr double sample_share = 1.0 / (samples * samples);
    for (std::uint32_t row = 0; row < pixels.height; ++row) {
        for (std::uint32_t column = 0; column < pixels.width; ++column) {
            double black = 0;
            double white = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    // Samples sit at the centres of a 4 by 4 grid in the pixel, then go from
                    // pixels to points: column 10 with sx 0 is 10.125 / 4 = 2.53125.
                    const Point p{(column + (sx + 0.5) / samples) / sprite_scale, (row + (sy + 0.5) / samples) / sprite_scale};
                    const auto covered = [&](double grow) {
                        return std::any_of(drawing.parts.begin(), drawing.parts.end(), [&](const Part& part) { return covers(part, p, grow); });
                    };
                    // Black is tested first because the grown shape also contains the shape
                    // itself.
                    if (covered(0))
                        black += sample_share;
                    else if (covered(rim))
                        white += sample_share;
                }
            }
            const double alpha = black + white;
            std::uint8_t* out = &picture.rgba[(static_cast<std::size_t>(row) * pixels.width + column) * 4];
            // Alpha is not premultiplied, so grey is white's share of the covered samples alone.
            // With 8 black and 4 white of 16, alpha is 0.75, stored as 191, and grey is 85.
            const auto grey = static_cast<std::uint8_t>(alpha > 0 ? std::lround(255 * white / alpha) : 0);
            out[0] = grey;
            out[1] = grey;
            out[2] = grey;
            out[3] = static_cast<std::uint8_t>(std::lround(255 * alpha));
        }
    }
    return picture;
}

} // namespace pellix_bridge::cursor
