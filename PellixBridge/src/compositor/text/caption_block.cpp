/*
 * Sizes, places and draws one caption as a bitmap. caption_look turns the job's style into pixel
 * sizes and flags, caption_top finds the edge from the measured text height, and caption_block
 * then picks the pill or shadow drawing. Both drawings reserve the same 0.3·size above and below
 * the text, which is the 0.6·size that caption_top counts; change these together.
 */
#include "compositor/text/caption_block.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/blur.hpp"
#include "compositor/text/plate.hpp"
#include "compositor/text/text_layout.hpp"

namespace pellix_bridge::compositor::text {
namespace {

constexpr double pill_alpha = 0.75;
constexpr double shadow_alpha = 0.85;

// Draws the text twice: once in black, lowered and blurred, then sharp on top of that. At size 50
// the text starts 15 below `top`, the blur has sigma 4 and the shadow drops by 2.5.
CaptionBlock shadow_block(const TextLayout& layout, const CaptionLook& look, double top, int width, int height)
{
    const double a = look.size;
    const double x = width / 2.0 - layout.width() / 2;
    const double y = top + 0.3 * a;
    const double sigma = 0.08 * a;
    const double drop = 0.05 * a;
    const Rect text{x, y, layout.width(), layout.height()};
    // Room for the letters and for the blur's spread: at size 50 the shadow's rectangle grows by
    // ceil(12) + 2 = 14 on each side, so the fade is not cut off visibly.
    const Rect reach = united(text, Rect{x, y + drop, text.w, text.h}.grown(std::ceil(3 * sigma) + 2));
    std::optional<PlacedImage> shadow = draw_within_canvas(reach, width, height, [&](cairo_t* context) {
        layout.add_path(context, x, y + drop);
        cairo_set_source_rgba(context, 0, 0, 0, shadow_alpha);
        cairo_fill(context);
    });
    if (!shadow)
        return {std::nullopt, top};
    // The blur has to come before the letters are added, or they would be softened as well.
    gaussian_blur(shadow->image, sigma, BlurEdge::Transparent);
    std::optional<PlacedImage> letters
        = draw_within_canvas(reach, width, height, [&](cairo_t* context) { layout.draw(context, x, y); });
    // The target is the shadow bitmap, not the canvas, so the letters' position is made relative
    // to it.
    if (letters)
        composite_over(shadow->image, {letters->image, letters->x - shadow->x, letters->y - shadow->y});
    return {std::move(shadow), top};
}

// The padding is 0.6·size left and right and 0.3·size above and below: at size 50 the plate is 60
// wider and 30 taller than the text.
CaptionBlock pill_block(const TextLayout& layout, const CaptionLook& look, double top, int width, int height)
{
    const double a = look.size;
    const double plate_width = layout.width() + 1.2 * a;
    const double plate_height = layout.height() + 0.6 * a;
    const Rect plate{width / 2.0 - plate_width / 2, top, plate_width, plate_height};
    std::optional<PlacedImage> image = draw_within_canvas(plate, width, height, [&](cairo_t* context) {
        fill_plate(context, plate, pill_alpha);
        layout.draw(context, plate.x + 0.6 * a, plate.y + 0.3 * a);
    });
    return {std::move(image), top};
}

} // namespace

// On 1920 × 1080 the default size is 1080 · 0.038 = 41.04, and the shadow look at factor 1 gets
// 47.196. Any look other than "shadow" gives the pill, and any position other than "top" the
// bottom.
CaptionLook caption_look(const exporting::job::JobStyle::Captions* style, int width, int height)
{
    const double side = std::min(width, height);
    if (style == nullptr)
        return {false, side * 0.038, FontWeight::Medium, false, false};
    const bool shadow = style->look == "shadow";
    const double factor = std::isfinite(style->size) ? style->size : 1;
    return {shadow, side * 0.038 * factor * (shadow ? 1.15 : 1), shadow ? FontWeight::Bold : FontWeight::Medium,
        style->position == "top", style->highlight_words};
}

double caption_top(const CaptionLook& look, double layout_y, double layout_h, int height, double text_height)
{
    if (look.top)
        return std::max(layout_y, 0.0) + 0.04 * height;
    // With H = 1080, a layout filling it, size 40 and text height 50: 1080 − (50 + 24) − 43.2 =
    // 962.8.
    return std::min(static_cast<double>(height), layout_y + layout_h) - (text_height + 0.6 * look.size)
        - 0.04 * height;
}

CaptionBlock caption_block(const FontSet& fonts, const CaptionLook& look, std::string_view text,
    std::optional<std::size_t> highlight, double layout_y, double layout_h, int width, int height)
{
    // Laid out before the size is checked, because the top edge depends on the text height and is
    // answered even without an image.
    const TextLayout layout(fonts, text, look.highlight ? highlight : std::nullopt, look.size, look.weight);
    const double top = caption_top(look, layout_y, layout_h, height, layout.height());
    if (!(look.size > 0) || !std::isfinite(top))
        return {std::nullopt, top};
    return look.shadow ? shadow_block(layout, look, top, width, height) : pill_block(layout, look, top, width, height);
}

} // namespace pellix_bridge::compositor::text
