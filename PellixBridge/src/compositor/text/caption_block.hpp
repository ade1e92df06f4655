#pragma once

// The burned-in caption: white text on a dark pill or with a soft shadow, at the top or bottom of
// the layout rectangle, the current word highlighted when the style asks. Canvas pixels, origin
// top left, y down.

#include <cstddef>
#include <optional>
#include <string_view>

#include "compositor/canvas.hpp"
#include "compositor/text/font_set.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::text {

struct CaptionLook {
    bool shadow = false;
    // The font size in pixels.
    double size = 0;
    FontWeight weight = FontWeight::Medium;
    bool top = false;
    bool highlight = false;
};

// Without a style: the pill at min(W, H)·0.038, at the bottom, no highlight. The shadow look is
// bold and 1.15 times larger; a size factor that is not finite counts as 1.
CaptionLook caption_look(const exporting::job::JobStyle::Captions* style, int width, int height);

// The block's top edge: 0.04·H below max(layout y, 0) at the top; else the block's bottom (text
// height + 0.6·size) 0.04·H above min(H, layout y + layout h).
double caption_top(const CaptionLook& look, double layout_y, double layout_h, int height, double text_height);

struct CaptionBlock {
    // None when nothing of it is on the canvas.
    std::optional<PlacedImage> image;
    double top = 0;
};

// The block of `text` for a W × H canvas, the word `highlight` (if any) in the highlight colour.
CaptionBlock caption_block(const FontSet& fonts, const CaptionLook& look, std::string_view text,
    std::optional<std::size_t> highlight, double layout_y, double layout_h, int width, int height);

} // namespace pellix_bridge::compositor::text
