/*
 * Finds the picture of a pointer kind in the Xcursor theme and converts it to straight RGBA at
 * sprite_scale pixels per point, with the built-in drawing as fallback. themed_picture takes size
 * and hot spot from the image at the nominal size, but may take the pixels from a larger one.
 * straight_rgba then resamples that source through sample. cursor_metrics makes the same nominal
 * lookup without resampling anything. The environment variables are read again on each call, so a
 * changed theme or size takes effect at the next one.
 */
#include "cursor/cursor_images.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <string>

#include <X11/Xcursor/Xcursor.h>

namespace pellix_bridge::cursor {
namespace {

constexpr std::uint32_t default_cursor_size = 24;
// Also keeps the size small enough to be multiplied by sprite_scale and passed as an int.
constexpr std::uint32_t largest_cursor_size = 512;
// Far above any cursor, far below what a vector of pixels could not hold.
constexpr double largest_sprite_side = 8192;

// The theme's names for each kind, the first that the theme has being taken.
constexpr std::array<std::array<const char*, 3>, cursor_kind_count> theme_names{{
    {"left_ptr", "default", "arrow"},
    {"xterm", "text", nullptr},
    {"hand2", "pointer", "hand1"},
    {"openhand", "grab", nullptr},
    {"closedhand", "grabbing", nullptr},
    {"sb_h_double_arrow", "ew-resize", "col-resize"},
    {"sb_v_double_arrow", "ns-resize", "row-resize"},
    {"crosshair", "cross", "tcross"},
    {"not-allowed", "crossed_circle", "no-drop"},
}};

// Images come from libXcursor's own allocation, so they must go back through XcursorImageDestroy
// and not delete.
struct DestroyImage {
    void operator()(XcursorImage* image) const { XcursorImageDestroy(image); }
};
using ThemeImage = std::unique_ptr<XcursorImage, DestroyImage>;

// libXcursor's own rule for the size: XCURSOR_SIZE when it holds a usable number.
std::uint32_t nominal_cursor_size()
{
    const char* text = std::getenv("XCURSOR_SIZE");
    if (text == nullptr)
        return default_cursor_size;
    std::uint32_t size = 0;
    const std::string_view digits(text);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    // The whole text must be a number from 1 to 512: "24px", "+24", "0" and "513" all give the
    // default.
    if (error != std::errc() || end != digits.data() + digits.size() || size == 0 || size > largest_cursor_size)
        return default_cursor_size;
    return size;
}

// The theme's image closest to `size` under the first name the theme has; libXcursor falls back
// to the "default" theme, then to none.
ThemeImage load_theme_image(std::size_t kind, std::uint32_t size)
{
    const char* theme = std::getenv("XCURSOR_THEME");
    for (const char* name : theme_names[kind]) {
        // A null pads the rows that have two names, so nothing follows it.
        if (name == nullptr)
            break;
        if (ThemeImage image{XcursorLibraryLoadImage(name, theme, static_cast<int>(size))})
            return image;
    }
    return nullptr;
}

// Pixels of the nominal image are taken as points. The size is the image's own, which can differ
// from the size asked for when the theme lacks that one.
CursorMetrics metrics_of(const XcursorImage& image)
{
    return CursorMetrics{static_cast<double>(image.xhot), static_cast<double>(image.yhot),
        static_cast<double>(image.width), static_cast<double>(image.height)};
}

struct Premultiplied {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};

// Xcursor pixels are 32-bit ARGB with alpha in the top byte and the colours already multiplied by
// it. The channels stay in the range 0 to 255.
Premultiplied channels_of(XcursorPixel pixel)
{
    return Premultiplied{static_cast<double>((pixel >> 16) & 0xFF), static_cast<double>((pixel >> 8) & 0xFF),
        static_cast<double>(pixel & 0xFF), static_cast<double>(pixel >> 24)};
}

// Bilinear in premultiplied space, so transparent pixels lend no colour to the edges.
Premultiplied sample(const XcursorImage& image, double x, double y)
{
    // Positions beyond the outer pixel centres repeat the edge pixels. The extent must be at least
    // 1, since 0 - 1 would wrap around.
    const auto clamp_to = [](double value, std::uint32_t extent) {
        return std::clamp(value, 0.0, static_cast<double>(extent - 1));
    };
    x = clamp_to(x, image.width);
    y = clamp_to(y, image.height);
    const auto left = static_cast<std::uint32_t>(x);
    const auto top = static_cast<std::uint32_t>(y);
    // In the last column or row the neighbour is the pixel itself, which keeps the reads inside
    // the image.
    const std::uint32_t right = std::min(left + 1, image.width - 1);
    const std::uint32_t bottom = std::min(top + 1, image.height - 1);
    const double across = x - left;
    const double down = y - top;
    const auto at = [&](std::uint32_t column, std::uint32_t row) { return channels_of(image.pixels[row * image.width + column]); };
    const auto mix = [](const Premultiplied& a, const Premultiplied& b, double t) {
        return Premultiplied{a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t,
            a.alpha + (b.alpha - a.alpha) * t};
    };
    return mix(mix(at(left, top), at(right, top), across), mix(at(left, bottom), at(right, bottom), across), down);
}

// Dividing by alpha can push a colour past 255 when it exceeds its alpha, so the value is held in
// range before it is narrowed.
std::uint8_t to_byte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// The image drawn into `pixels`, scaled when the theme has no image of exactly that size.
std::vector<std::uint8_t> straight_rgba(const XcursorImage& image, PixelSize pixels)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
    const double x_step = static_cast<double>(image.width) / pixels.width;
    const double y_step = static_cast<double>(image.height) / pixels.height;
    for (std::uint32_t row = 0; row < pixels.height; ++row) {
        for (std::uint32_t column = 0; column < pixels.width; ++column) {
            // Maps the centre of an output pixel to the source, where whole numbers are pixel
            // centres. For 24 pixels drawn into 96 the step is 0.25: column 2 reads at 0.125, and
            // column 0 at -0.375, which sample holds at 0.
            const Premultiplied pixel = sample(image, (column + 0.5) * x_step - 0.5, (row + 0.5) * y_step - 0.5);
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(row) * pixels.width + column) * 4];
            // Undoes the premultiplication: red 64 at alpha 128 becomes 127.5, stored as 128. A
            // fully transparent pixel comes out as four zeros, without a division by zero.
            const double unpremultiply = pixel.alpha > 0 ? 255.0 / pixel.alpha : 0;
            out[0] = to_byte(pixel.red * unpremultiply);
            out[1] = to_byte(pixel.green * unpremultiply);
            out[2] = to_byte(pixel.blue * unpremultiply);
            out[3] = to_byte(pixel.alpha);
        }
    }
    return rgba;
}

std::optional<CursorPicture> themed_picture(std::size_t kind)
{
    const std::uint32_t size = nominal_cursor_size();
    ThemeImage nominal = load_theme_image(kind, size);
    if (!nominal)
        return std::nullopt;
    // Size and hot spot come from the nominal image whichever source is drawn, so a larger one
    // adds detail without enlarging the pointer.
    const CursorMetrics metrics = metrics_of(*nominal);
    const std::optional<PixelSize> pixels = sprite_pixel_size(metrics.width, metrics.height);
    if (!pixels)
        return std::nullopt;
    // Drawn from the theme's larger image where it has one, which keeps its detail.
    ThemeImage large = load_theme_image(kind, size * static_cast<std::uint32_t>(sprite_scale));
    // libXcursor returns the closest size it has, so a theme with a single size gives the same
    // image again; the nominal one is then scaled up.
    const XcursorImage& source = large && large->width > nominal->width ? *large : *nominal;
    return CursorPicture{metrics, *pixels, straight_rgba(source, *pixels)};
}

} // namespace

std::optional<PixelSize> sprite_pixel_size(double width, double height)
{
    // Rounds up so that a fraction of a pixel keeps its place: 24.1 points give 96.4, so 97
    // pixels.
    const double pixel_width = std::ceil(sprite_scale * width);
    const double pixel_height = std::ceil(sprite_scale * height);
    const auto usable = [](double side) { return std::isfinite(side) && side >= 1 && side <= largest_sprite_side; };
    // Must come before the casts, as converting a double that is not finite or out of range to an
    // integer is undefined. The limit of 8192 pixels allows sides of up to 2048 points.
    if (!usable(pixel_width) || !usable(pixel_height))
        return std::nullopt;
    return PixelSize{static_cast<std::uint32_t>(pixel_width), static_cast<std::uint32_t>(pixel_height)};
}

std::optional<CursorPicture> cursor_picture(std::size_t kind)
{
    if (kind >= cursor_kind_count)
        return std::nullopt;
    // Falls through to the drawing both when the theme lacks the kind and when its image has an
    // unusable size.
    if (auto themed = themed_picture(kind))
        return themed;
    return built_in_picture(kind);
}

std::array<CursorMetrics, cursor_kind_count> cursor_metrics()
{
    std::array<CursorMetrics, cursor_kind_count> metrics;
    const std::uint32_t size = nominal_cursor_size();
    for (std::size_t kind = 0; kind < cursor_kind_count; ++kind) {
        ThemeImage nominal = load_theme_image(kind, size);
        // The index is the kind number, which kind_of_cursor_metrics returns as its answer, so the
        // order must stay. For a kind the theme lacks, the whole drawing is rendered just to read
        // its metrics.
        metrics[kind] = nominal ? metrics_of(*nominal) : built_in_picture(kind).metrics;
    }
    return metrics;
}

} // namespace pellix_bridge::cursor
