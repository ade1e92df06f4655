/*
 * Draws the pressed shortcut as a badge, with every measure derived from the font size k. The text
 * is split into tokens and laid out first, because the plate's size comes from the layout and
 * badge_top needs the plate's height. The caption's top edge must therefore be known before the
 * badge is made.
 */
#include "compositor/text/keys_badge.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "compositor/text/plate.hpp"
#include "compositor/text/text_layout.hpp"

namespace pellix_bridge::compositor::text {
namespace {

constexpr double badge_alpha = 0.82;
constexpr std::array<std::string_view, 4> modifier_symbols{"⌃", "⌥", "⇧", "⌘"};

// Answers the modifier symbol that starts at byte `at`, which must not exceed the text's size, or
// substr throws. The symbols differ, so at most one can match and their order in the array does
// not matter.
std::optional<std::string_view> modifier_at(std::string_view text, std::size_t at)
{
    for (const std::string_view symbol : modifier_symbols)
        if (text.substr(at, symbol.size()) == symbol)
            return symbol;
    return std::nullopt;
}

} // namespace

// Modifiers keep their order, while all other bytes gather in one token at the end, wherever they
// stood: "A⌘B⇧" becomes "⌘ ⇧ AB".
std::string key_tokens(std::string_view text)
{
    std::vector<std::string> tokens;
    std::string rest;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::optional<std::string_view> symbol = modifier_at(text, at)) {
            tokens.emplace_back(*symbol);
            at += symbol->size();
            continue;
        }
        // Copying single bytes keeps UTF-8 intact, since a symbol's first byte cannot occur inside
        // another character.
        rest.push_back(text[at]);
        ++at;
    }
    if (!rest.empty())
        tokens.push_back(std::move(rest));
    std::string joined;
    for (const std::string& token : tokens) {
        // Testing the joined text is enough to skip the leading space, because no token is empty.
        if (!joined.empty())
            joined.push_back(' ');
        joined += token;
    }
    return joined;
}

// At size 1 on 1920 × 1080 this is 1080 · 0.045 = 48.6.
double keys_font_size(const exporting::job::JobStyle::Keys& style, int width, int height)
{
    const double factor = std::isfinite(style.size) ? style.size : 1;
    return factor * std::min(width, height) * 0.045;
}

double badge_top(bool top, double layout_y, double layout_h, double badge_height, double k,
    std::optional<double> caption_top)
{
    if (top)
        return layout_y + k;
    const double above_layout_bottom = layout_y + layout_h - badge_height - k;
    if (!caption_top)
        return above_layout_bottom;
    // The higher position wins. With a layout from 0 to 1080, k = 48, badge height 80 and the
    // caption at 960, it is min(952, 856) = 856; a caption that starts low enough changes nothing.
    return std::min(above_layout_bottom, *caption_top - badge_height - 0.5 * k);
}

std::optional<PlacedImage> keys_badge(const FontSet& fonts, const exporting::job::JobStyle::Keys& style,
    std::string_view text, double layout_y, double layout_h, int width, int height,
    std::optional<double> caption_top)
{
    const double k = keys_font_size(style, width, height);
    // Also stops a negative size factor before any font is touched.
    if (!(k > 0))
        return std::nullopt;
    const TextLayout layout(fonts, key_tokens(text), std::nullopt, k, FontWeight::SemiBold);
    // The text is inset by 0.7·k at the sides and 0.25·k above and below, so these sums must match
    // the offsets passed to draw.
    const double badge_width = layout.width() + 1.4 * k;
    const double badge_height = layout.height() + 0.5 * k;
    const double top = badge_top(style.position == "top", layout_y, layout_h, badge_height, k, caption_top);
    const Rect plate{width / 2.0 - badge_width / 2, top, badge_width, badge_height};
    if (plate.empty())
        return std::nullopt;
    return draw_within_canvas(plate, width, height, [&](cairo_t* context) {
        fill_plate(context, plate, badge_alpha);
        layout.draw(context, plate.x + 0.7 * k, plate.y + 0.25 * k);
    });
}

} // namespace pellix_bridge::compositor::text
