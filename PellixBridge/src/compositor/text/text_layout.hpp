#pragma once

// Text set for the export: the lines of a text in one font size and weight, white, one word in
// the highlight colour, centred on each other at a pitch of 1.25 × the size, the first line on
// top. A line's box is Pango's logical rectangle of it. Measured once, then drawn with Cairo
// wherever the caller puts it.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>

#include "compositor/color.hpp"
#include "compositor/text/font_set.hpp"

using PangoLayout = struct _PangoLayout;

namespace pellix_bridge::compositor::text {

inline constexpr Color highlight_color{1, 0.84, 0.04, 1};

// Byte ranges of the words of UTF-8 text: runs of characters that are not Unicode white space.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};
std::vector<ByteRange> word_ranges(std::string_view text);

// The word a caption highlights `progress` (0 to 1, held there) of the way through: each word
// weighs its characters plus one. 0 without words.
std::size_t highlighted_word_index(std::string_view text, double progress);

// The text as drawn: invalid UTF-8 replaced, control characters other than "\n" left out.
std::string drawable_text(std::string_view text);

class TextLayout {
public:
    // `text` as drawable_text gives it; the highlight counts words across all lines.
    TextLayout(const FontSet& fonts, std::string_view text, std::optional<std::size_t> highlight, double size,
        FontWeight weight);

    // The whole block: the widest line across, the stack of lines down.
    double width() const { return m_width; }
    double height() const { return m_height; }

    // In the colours of the text, the block's top-left corner at (x, y) of the context.
    void draw(cairo_t* context, double x, double y) const;
    // The glyph outlines as the context's path, for a shadow of the text.
    void add_path(cairo_t* context, double x, double y) const;

private:
    struct Line {
        std::unique_ptr<PangoLayout, void (*)(void*)> layout;
        double width = 0;
        double height = 0;
        double left = 0;
        double top = 0;
        int logical_x = 0;
        int logical_y = 0;
    };

    std::vector<Line> m_lines;
    double m_width = 0;
    double m_height = 0;
};

} // namespace pellix_bridge::compositor::text
