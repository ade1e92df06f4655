/*
 * Builds the canvas background by dispatching on the style's type to a flat fill, a Cairo gradient
 * or a picture that is scaled, blurred and centred. Each path ends in a canvas of the requested
 * size with opaque black as its fallback, and a failed picture read adds a warning instead of
 * stopping the caller. The geometry and the blur strength are worked out in separate functions
 * that touch no pixels.
 */
#include "compositor/background.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "compositor/blur.hpp"
#include "media/picture_geometry.hpp"
#include "media/read_picture.hpp"

namespace pellix_bridge::compositor {
namespace {

constexpr double default_gradient_angle = 2.356194490192345;
constexpr std::uint32_t opaque_black = 0xff000000;

Canvas solid(int width, int height, std::uint32_t pixel)
{
    Canvas canvas(width, height);
    canvas.fill(pixel);
    return canvas;
}

Canvas gradient(const BackgroundStyle& style, int width, int height)
{
    const double angle = style.angle_degrees && std::isfinite(*style.angle_degrees)
        ? *style.angle_degrees * std::numbers::pi / 180
        : default_gradient_angle;
    const GradientLine line = gradient_line(angle, width, height);
    const Color from = color_from_hex(style.from.value_or("#000000"));
    const Color to = color_from_hex(style.to.value_or("#000000"));
    // Black stays the result if draw_bitmap gives nothing back.
    Canvas canvas = solid(width, height, opaque_black);
    std::optional<PlacedImage> drawn = draw_bitmap({0, 0, static_cast<double>(width), static_cast<double>(height)},
        [&](cairo_t* context) {
            // Cairo draws with y down: the image-space points flip about the canvas height.
            cairo_pattern_t* pattern
                = cairo_pattern_create_linear(line.start.x, height - line.start.y, line.end.x, height - line.end.y);
            cairo_pattern_add_color_stop_rgb(pattern, 0, from.r, from.g, from.b);
            cairo_pattern_add_color_stop_rgb(pattern, 1, to.r, to.g, to.b);
            // The end colours continue past the line, so a corner pixel that rounding puts just
            // outside it is still painted.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            cairo_set_source(context, pattern);
            cairo_paint(context);
            // cairo_set_source took its own reference to the pattern; this drops the one from its
            // creation.
            cairo_pattern_destroy(pattern);
        });
    if (drawn)
        canvas = std::move(drawn->image);
    return canvas;
}

// With alpha at 255 the premultiplied and straight colours are equal, so the RGB bytes go in
// unchanged.
Canvas opaque_canvas(const platform::pictures::Picture& picture)
{
    Canvas canvas(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = picture.rgb.data() + static_cast<std::size_t>(y) * picture.row_bytes();
        std::uint32_t* out = canvas.row(y);
        for (int x = 0; x < picture.width; ++x, in += 3)
            out[x] = pixel_of({255, in[0], in[1], in[2]});
    }
    return canvas;
}

// The style must have a path, which make_background checks before the call.
Background picture(const BackgroundStyle& style, int width, int height)
{
    auto read = media::read_picture(*style.path);
    if (!read)
        return {solid(width, height, opaque_black), "The background picture was left out: " + read.error().display()};
    const CoverPlacement cover = cover_placement(read->width, read->height, width, height);
    // Rounded to whole pixels and held to at least 1, so a very thin picture does not vanish.
    const media::PictureSize scaled_size{std::max(1, static_cast<int>(std::lround(read->width * cover.scale))),
        std::max(1, static_cast<int>(std::lround(read->height * cover.scale)))};
    Canvas scaled = opaque_canvas(media::lanczos_scaled(*read, scaled_size));
    // Blurring after the scaling puts sigma in canvas pixels, and doing it before the crop lets
    // the hidden overflow feed the visible edges. Repeated edges keep the picture opaque, so no
    // black shows through its border.
    if (const std::optional<double> sigma = background_blur_sigma(style.blur, width, height))
        gaussian_blur(scaled, *sigma, BlurEdge::Repeat);
    Canvas canvas = solid(width, height, opaque_black);
    composite_over(canvas, {std::move(scaled), static_cast<int>(std::lround(cover.x)), static_cast<int>(std::lround(cover.y))});
    return {std::move(canvas), std::nullopt};
}

} // namespace

// For 135° on 100 × 100 the length is 141.4, and the line runs from (0, 100) to (100, 0): top left
// to bottom right, as y points up.
GradientLine gradient_line(double angle, double width, double height)
{
    const double length = std::abs(width * std::sin(angle)) + std::abs(height * std::cos(angle));
    const double dx = std::sin(angle) * length / 2;
    const double dy = std::cos(angle) * length / 2;
    return {{width / 2 - dx, height / 2 - dy}, {width / 2 + dx, height / 2 + dy}, length};
}

CoverPlacement cover_placement(int picture_width, int picture_height, int width, int height)
{
    const double scale = std::max(static_cast<double>(width) / picture_width, static_cast<double>(height) / picture_height);
    return {scale, (width - picture_width * scale) / 2, (height - picture_height * scale) / 2};
}

std::optional<double> background_blur_sigma(std::optional<double> blur, int width, int height)
{
    if (!blur || !std::isfinite(*blur) || !(*blur > 0))
        return std::nullopt;
    // A blur of 0.5 on 1920 × 1080 gives 1080 × 0.5 × 0.03 = 16.2 pixels.
    return std::min(width, height) * *blur * 0.03;
}

Background make_background(const BackgroundStyle& style, int width, int height)
{
    if (style.type == "solid")
        return {solid(width, height, premultiplied_pixel(color_from_hex(style.color.value_or("#000000")))), std::nullopt};
    if (style.type == "gradient")
        return {gradient(style, width, height), std::nullopt};
    if (style.type == "image" && style.path)
        return picture(style, width, height);
    // An image style without a path also ends here, with no warning.
    return {solid(width, height, opaque_black), std::nullopt};
}

} // namespace pellix_bridge::compositor
