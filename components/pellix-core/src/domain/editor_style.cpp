/*
 * Converts Style to and from JSON, builds a complete start look with its values written out, and
 * fits a crop rectangle inside the recording, measured in fractions of its width and height.
 */
#include "pellix_core/domain/editor_style.hpp"

#include <algorithm>
#include <cmath>

#include "pellix_core/domain/editor_style_json.hpp"

namespace pellix_core::domain::editor {
namespace {

double size_within_recording(double size)
{
    if (!std::isfinite(size))
        return 1;
    // The lower bound keeps a zero or negative size from giving an empty crop.
    return std::min(std::max(size, 0.1), 1.0);
}

// `size` is already within [0.1, 1], so the far bound is never below the near one.
double position_within_recording(double position, double size)
{
    if (!std::isfinite(position))
        return 0;
    return std::min(std::max(position, 0.0), 1.0 - size);
}

} // namespace

Crop Crop::clamped() const
{
    // Sizes are settled first because each one limits its position. With x = 0.8 and w = 0.5 the
    // width stays 0.5 and x moves back to 0.5; with w = 0.02 the width becomes 0.1 and x stays
    // 0.8.
    double width = size_within_recording(w);
    double height = size_within_recording(h);
    return {position_within_recording(x, width), position_within_recording(y, height), width, height};
}

std::string default_inset_color()
{
    return "#ffffff";
}

Result<std::string> Style::serialize(json::Layout layout) const
{
    return json::to_text(*this, layout);
}

Result<Style> Style::deserialize(std::string_view text)
{
    return json::from_text<Style>(text);
}

Result<Style> Style::from_value(const json::Node& value)
{
    return json::read<Style>(value);
}

Style start_look()
{
    Style look;
    look.aspect = AspectRatio::Auto;
    look.background = background::Gradient{.from = "#6366f1", .to = "#ec4899", .angle = 135};
    look.padding = 0.08;
    look.corner_radius = 0.012;
    look.shadow = 0.6;
    look.shadow_angle = 90;
    look.shadow_distance = 0.25;
    look.shadow_softness = 0.2;
    look.inset = 0;
    look.inset_color = default_inset_color();
    look.device_frame = false;
    // Starts at the origin with full size, so nothing is cut off and clamped() would return it
    // unchanged.
    look.crop = Crop{.x = 0, .y = 0, .w = 1, .h = 1};
    look.cursor = CursorStyle{
        .visible = true,
        .size = 1.5,
        .smoothing = 0.6,
        .hide_when_idle = true,
        .click_effect = true,
        .motion_blur = true,
        .loop_position = false,
        .click_sound = false,
        .look = CursorLook::Macos,
    };
    look.camera = CameraStyle{};
    look.keys = KeysStyle{};
    look.captions = CaptionStyle{};
    return look;
}

} // namespace pellix_core::domain::editor
