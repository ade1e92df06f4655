#pragma once

// One GIF frame's own palette: the colours of an area of a canvas counted on 5 bits a channel,
// cut by median cut into at most 256 boxes, each box's colour the mean of the pixels in it, and
// every pixel given the colour nearest its cell's through a table. Integer arithmetic alone, one thread:
// the same pixels always give the same palette and indices.
//
// The canvas holds premultiplied ARGB32; the colour channels are taken as they are, which is the
// picture over black, and the picture itself for the opaque frames of an export.

#include <cstdint>
#include <vector>

#include "compositor/canvas.hpp"

namespace pellix_bridge::exporting::gif {

struct PaletteColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};

// A rectangle of a canvas, in pixels; inside the canvas.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Area&, const Area&) = default;
};

struct IndexedImage {
    // 1 to 256 colours.
    std::vector<PaletteColor> palette;
    // One palette index a pixel, rows of the area's width without padding.
    std::vector<std::uint8_t> indices;
};

class PaletteQuantizer {
public:
    PaletteQuantizer();

    // `area` of `frame` in at most 256 colours, into `image` (its memory is reused). An empty area
    // gives one black colour and no indices.
    void quantize(const compositor::Canvas& frame, Area area, IndexedImage& image);

private:
    // Pixels and channel sums of the colours of one 5-bit cell. The sums are 64-bit so that no
    // frame size can overflow them.
    struct Cell {
        std::uint64_t r = 0;
        std::uint64_t g = 0;
        std::uint64_t b = 0;
        std::uint32_t count = 0;
    };
    // A box of median cut: the cells m_occupied[begin, end) and their bounds on each 5-bit axis.
    struct Box {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        std::uint64_t count = 0;
        std::uint8_t low[3] = {};
        std::uint8_t high[3] = {};
    };

    void count_colours(const compositor::Canvas& frame, Area area);
    void cut_boxes();
    void split(Box& box, Box& upper);
    void measure(Box& box) const;
    void make_palette(IndexedImage& image);
    void map_cells_to_nearest(const std::vector<PaletteColor>& palette);
    void map_pixels(const compositor::Canvas& frame, Area area, IndexedImage& image) const;

    // Indexed by the 15-bit colour code r5·1024 + g5·32 + b5; only the cells in m_occupied are
    // other than empty between frames.
    std::vector<Cell> m_cells;
    // Palette index of each occupied cell's code.
    std::vector<std::uint8_t> m_table;
    // Codes of the cells with pixels, in the order the boxes hold them.
    std::vector<std::uint16_t> m_occupied;
    std::vector<std::uint16_t> m_scratch;
    // The mean colour of each occupied cell, three channels a cell.
    std::vector<std::int32_t> m_means;
    std::vector<Box> m_boxes;
};

} // namespace pellix_bridge::exporting::gif
