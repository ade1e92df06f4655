#pragma once

// Where things go on the export canvas: the layouts, shadows, inset mat, device frame and the
// visible window of the screen. Pure arithmetic in canvas pixels, origin top left, y down, so that
// each rule can be checked number by number. Every function takes values that may be non-finite
// or negative (they come from a document) and answers something drawable or nothing.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "pellix_core/domain/editor_style.hpp"

namespace pellix_bridge::compositor {

struct Rect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    double max_x() const { return x + w; }
    double max_y() const { return y + h; }
    double mid_x() const { return x + w / 2; }
    double mid_y() const { return y + h / 2; }
    // Smaller by `amount` on every side (larger for a negative amount).
    Rect inset(double amount) const { return {x + amount, y + amount, w - 2 * amount, h - 2 * amount}; }
    Rect grown(double amount) const { return inset(-amount); }
    // Not finite or without area: nothing to draw.
    bool empty() const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

Rect united(const Rect& a, const Rect& b);

// The rectangle the screen content fills and its corner radius (never negative).
struct ContentShape {
    Rect rect;
    double radius = 0;
};

enum class LayoutKind { Screen, Overlay, Split, Camera };

// "screen" unless the camera style is visible and a camera picture is given; then the camera
// style's layout, "overlay" when it names none. An unknown name is "screen": no camera is drawn.
LayoutKind choose_layout(bool camera_visible, std::optional<std::string_view> camera_layout, bool camera_given);

struct LayoutPlacement {
    ContentShape content;
    // The split layout's camera tile or the camera layout's whole rectangle.
    std::optional<Rect> camera;
};

// The layout rectangle with its radius split into the screen and camera as `kind` says.
LayoutPlacement place_layout(LayoutKind kind, const Rect& layout, double radius);

struct ShadowStyle {
    double shadow = 0;
    std::optional<double> angle_degrees;
    std::optional<double> distance;
    std::optional<double> softness;
};

struct ShadowPlacement {
    Rect shape;
    double radius = 0;
    // The device body's squircle rather than a rounded rectangle.
    bool squircle = false;
    // Where the blurred shape moves, in canvas pixels (y down).
    double dx = 0;
    double dy = 0;
    double sigma = 0;
    // Of the black shadow colour.
    double alpha = 0;
};

// The shadows under the screen (unless the layout is "camera") and under the camera rectangle, in
// that order; none without padding or without a shadow.
std::vector<ShadowPlacement> place_shadows(
    const ShadowStyle& style, double pad, bool device_frame, LayoutKind kind, const LayoutPlacement& placement);

// The inset fraction in use: none when absent, not above 0 or not finite; at most 0.2.
std::optional<double> inset_fraction(std::optional<double> inset);

// The content shrunk by the mat of fraction `k`, its aspect ratio kept.
ContentShape inset_content(const ContentShape& content, double k);

struct DeviceGeometry {
    Rect outer;
    double radius = 0;
    double band = 0;
    double bezel = 0;
    Rect screen;
    double screen_radius = 0;
    bool landscape = false;
};

DeviceGeometry device_geometry(const Rect& content);

// Three short buttons on one long side and a long one on the other, in that order.
std::array<Rect, 4> device_buttons(const DeviceGeometry& device);

struct IslandGeometry {
    Rect island;
    Rect lens;
};

IslandGeometry island_geometry(const DeviceGeometry& device);

// The body and its buttons, grown by 2 pixels: the bitmap both device drawings are made in.
Rect device_drawing_rect(const DeviceGeometry& device);

// The part of the source frame shown, in source pixels (top left, y down), and the canvas pixels
// per source pixel across.
struct SourceWindow {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double scale = 0;
};

// The crop (clamped as the layout clamps it), zoomed about the focus and kept inside the crop. A
// zoom below 1 or not finite is 1, a focus that is not finite the middle. None for an empty
// source or an empty content rectangle.
std::optional<SourceWindow> visible_window(int source_width, int source_height,
    const std::optional<pellix_core::domain::editor::Crop>& crop, double zoom, double focus_x, double focus_y,
    const Rect& content);

struct Sharpening {
    double sharpness = 0;
    double radius = 0;
};

// Luminance sharpening for a window enlarged `scale` times; none up to 1.05.
std::optional<Sharpening> sharpening_for(double scale);

} // namespace pellix_bridge::compositor
