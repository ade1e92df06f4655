#pragma once

// The keys badge: the shortcut being pressed, its modifier symbols spaced apart, white on a dark
// plate at the top or bottom of the layout rectangle, kept above a caption shown below it.

#include <optional>
#include <string>
#include <string_view>

#include "compositor/canvas.hpp"
#include "compositor/text/font_set.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::text {

// Each of ⌃ ⌥ ⇧ ⌘ a token of its own in their order, then the other characters as one token, the
// tokens joined by single spaces: "⌘⇧4" is "⌘ ⇧ 4". Only spaces is one token, kept as it is.
std::string key_tokens(std::string_view text);

// size·min(W, H)·0.045; a size that is not finite counts as 1.
double keys_font_size(const exporting::job::JobStyle::Keys& style, int width, int height);

// The badge's top edge: k below the layout top at the top; else its bottom k above the layout
// bottom, and 0.5·k above `caption_top` when a caption is shown below.
double badge_top(bool top, double layout_y, double layout_h, double badge_height, double k,
    std::optional<double> caption_top);

// The badge of `text` at full strength, for a W × H canvas; none when nothing of it is on the
// canvas or its size is not above 0.
std::optional<PlacedImage> keys_badge(const FontSet& fonts, const exporting::job::JobStyle::Keys& style,
    std::string_view text, double layout_y, double layout_h, int width, int height,
    std::optional<double> caption_top);

} // namespace pellix_bridge::compositor::text
