/*
 * Works out the size, frame rate, bitrate and screen placement of an export. It first builds an
 * unscaled canvas in source pixels around the cropped picture, scales that until its shorter side
 * meets the wanted height, then fits the crop into the rounded result. Under Auto, padding grows
 * the canvas around the crop; under a fixed aspect it shrinks the crop inside the canvas. The
 * bitrate comes last because it depends on the final pixel size and frame rate.
 */
#include "pellix_export/job/output_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace pellix_export::job {
namespace {

using pellix_core::domain::editor::AspectRatio;
using pellix_core::domain::editor::Style;
using pellix_core::domain::exporting::ExportFormat;
using pellix_core::domain::exporting::ExportQuality;
using pellix_core::domain::exporting::ExportResolution;
using pellix_core::domain::exporting::ExportSettings;

constexpr double padding_cap = 0.3;
// Equals 1 - 2 * padding_cap, so the two have to change together.
constexpr double padding_divisor_floor = 0.4;
constexpr std::uint32_t largest_source_height = 2160;
constexpr std::uint32_t gif_height = 540;
constexpr std::uint64_t lowest_bitrate = 2'000'000;
constexpr std::uint64_t highest_bitrate = 150'000'000;

// Halves away from zero into 32 bits; below 0 (and NaN) gives 0.
std::uint32_t round_u32(double value)
{
    if (!(value > 0))
        return 0;
    constexpr auto top = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    const double r = std::round(value);
    // Converting a double outside the 32-bit range is undefined, so large values are held at the
    // maximum before the cast.
    return r >= top ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(r);
}

// Rounds up to an even number of at least 2: 1661 gives 1662. The largest 32-bit value is odd and
// goes down instead, since adding 1 would wrap to 0.
std::uint32_t even(std::uint32_t v)
{
    if (v <= 2)
        return 2;
    if (v % 2 == 0)
        return v;
    return v == std::numeric_limits<std::uint32_t>::max() ? v - 1 : v + 1;
}

// GIF overrides the chosen resolution. None means that the size follows the cropped source.
std::optional<std::uint32_t> fixed_height(const ExportSettings& settings)
{
    if (settings.format == ExportFormat::Gif)
        return gif_height;
    switch (settings.resolution) {
    case ExportResolution::P720:
        return 720;
    case ExportResolution::P1080:
        return 1080;
    case ExportResolution::P1440:
        return 1440;
    case ExportResolution::P2160:
        return 2160;
    case ExportResolution::Source:
        return std::nullopt;
    }
    return std::nullopt;
}

// Width over height of a fixed aspect; none for Auto.
std::optional<double> ratio_of(AspectRatio aspect)
{
    switch (aspect) {
    case AspectRatio::Auto:
        return std::nullopt;
    case AspectRatio::Wide:
        return 16.0 / 9.0;
    case AspectRatio::Vertical:
        return 0.5625;
    case AspectRatio::Square:
        return 1.0;
    case AspectRatio::Classic:
        return 4.0 / 3.0;
    }
    return std::nullopt;
}

double bits_per_pixel(ExportQuality quality)
{
    switch (quality) {
    case ExportQuality::Standard:
        return 0.06;
    case ExportQuality::High:
        return 0.12;
    case ExportQuality::Max:
        return 0.25;
    }
    return 0.06;
}

double clamped_padding(double padding)
{
    // NaN counts as no padding.
    if (!(padding > 0))
        return 0;
    return std::min(padding, padding_cap);
}

} // namespace

std::uint32_t output_fps(const ExportSettings& settings)
{
    std::uint32_t f = settings.fps;
    if (settings.format == ExportFormat::Gif)
        f = std::min<std::uint32_t>(f, 15);
    f = std::min<std::uint32_t>(f, 120);
    return f == 0 ? 1 : f;
}

OutputGeometry output_geometry(
    const ExportSettings& settings, std::uint32_t source_width, std::uint32_t source_height, const Style& style)
{
    const auto crop = style.crop.clamped();
    const double crop_w = crop.w * source_width;
    const double crop_h = crop.h * source_height;
    const double pad = clamped_padding(style.padding);
    const std::optional<double> ratio = ratio_of(style.aspect);

    double canvas_w = 0;
    double canvas_h = 0;
    if (ratio) {
        // The smallest canvas of this aspect that holds the whole crop: 1920x1080 under Square
        // gives 1920x1920.
        canvas_w = std::max(crop_w, crop_h * *ratio);
        canvas_h = canvas_w / *ratio;
    } else {
        // Dividing by 1 - 2 * pad makes the margin that share of the finished canvas width: a 1920
        // wide crop at 0.1 gets 240 on each side, a tenth of 2400.
        const double m = crop_w * pad / std::max(1 - 2 * pad, padding_divisor_floor);
        canvas_w = crop_w + 2 * m;
        canvas_h = crop_h + 2 * m;
    }

    const double shorter = std::min(canvas_w, canvas_h);
    // The height is applied to the shorter side, so P1080 with Vertical gives 1080x1920.
    const double target = fixed_height(settings).value_or(std::min(round_u32(shorter), largest_source_height));
    const double scale = target / shorter;

    OutputGeometry out;
    out.fps = output_fps(settings);
    JobLayout& layout = out.layout;
    layout.width = even(round_u32(canvas_w * scale));
    layout.height = even(round_u32(canvas_h * scale));

    const double width = layout.width;
    const double height = layout.height;
    if (ratio) {
        const double p = pad * width;
        // The tighter direction decides. A 16:9 crop on 1920x1080 with p = 192 has 1536x696 left,
        // so the height limits it to about 1237x696.
        const double s = std::min((width - 2 * p) / crop_w, (height - 2 * p) / crop_h);
        layout.w = crop_w * s;
        layout.h = crop_h * s;
        layout.x = (width - layout.w) / 2;
        layout.y = (height - layout.h) / 2;
        layout.pad = p;
    } else {
        // Rounding to even sizes can shift the proportions slightly; the smaller scale keeps the
        // crop and its margins inside the output.
        const double s = std::min(width / canvas_w, height / canvas_h);
        layout.w = crop_w * s;
        layout.h = crop_h * s;
        layout.x = (width - layout.w) / 2;
        layout.y = (height - layout.h) / 2;
        layout.pad = std::min(layout.x, layout.y);
    }
    // A negative or unknown corner radius would clip the screen away entirely.
    const double radius = layout.w * style.corner_radius;
    layout.radius = radius > 0 ? radius : 0;

    const double bits = width * height * out.fps * bits_per_pixel(settings.quality);
    const auto truncated = bits >= static_cast<double>(highest_bitrate) ? highest_bitrate
                                                                       : static_cast<std::uint64_t>(bits);
    // Small outputs are raised to the floor: 960x540 at 15 fps and 0.06 bits works out at 466,560
    // and becomes 2,000,000.
    out.bitrate = std::clamp(truncated, lowest_bitrate, highest_bitrate);
    return out;
}

} // namespace pellix_export::job
