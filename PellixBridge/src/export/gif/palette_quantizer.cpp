#include "export/gif/palette_quantizer.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace pellix_bridge::exporting::gif {

namespace {

constexpr std::size_t cell_count = 1 << 15;
constexpr std::size_t most_colours = 256;
// How much a step along each axis counts when choosing where to cut: the eye tells greens apart
// best and blues worst, as the weights of luma say.
constexpr std::array<std::uint32_t, 3> axis_weights = {3, 4, 2};

// Each cell of `codes` goes to the palette entry nearest the mean colour of its pixels, ties to
// the first; the palette's channels are padded to a multiple of 8 entries with copies of the
// first. A distance and its entry share one integer, so the search is a plain minimum that
// vectorises.
#define PELLIX_GIF_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
PELLIX_GIF_CLONES void map_to_nearest(const std::int32_t* red, const std::int32_t* green, const std::int32_t* blue,
    int entries, const std::uint16_t* codes, const std::int32_t* means, std::size_t count, std::uint8_t* table)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t r = means[3 * i];
        const std::int32_t g = means[3 * i + 1];
        const std::int32_t b = means[3 * i + 2];
        std::int32_t best = INT32_MAX;
        for (int j = 0; j < entries; ++j) {
            const std::int32_t dr = red[j] - r;
            const std::int32_t dg = green[j] - g;
            const std::int32_t db = blue[j] - b;
            best = std::min(best, (dr * dr + dg * dg + db * db) << 8 | j);
        }
        table[codes[i]] = static_cast<std::uint8_t>(best & 255);
    }
}

inline std::uint16_t code_of(std::uint32_t pixel)
{
    return static_cast<std::uint16_t>(((pixel >> 9) & 0x7C00) | ((pixel >> 6) & 0x03E0) | ((pixel >> 3) & 0x001F));
}

inline std::uint8_t axis_value(std::uint16_t code, int axis)
{
    return static_cast<std::uint8_t>((code >> (10 - 5 * axis)) & 31);
}

std::uint8_t mean_of(std::uint64_t sum, std::uint64_t count)
{
    return static_cast<std::uint8_t>((sum + count / 2) / count);
}

} // namespace

PaletteQuantizer::PaletteQuantizer()
    : m_cells(cell_count)
    , m_table(cell_count)
{
}

void PaletteQuantizer::quantize(const compositor::Canvas& frame, Area area, IndexedImage& image)
{
    image.indices.resize(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    if (image.indices.empty()) {
        image.palette.assign(1, PaletteColor{});
        return;
    }
    count_colours(frame, area);
    cut_boxes();
    make_palette(image);
    map_pixels(frame, area, image);
}

void PaletteQuantizer::count_colours(const compositor::Canvas& frame, Area area)
{
    for (const std::uint16_t code : m_occupied)
        m_cells[code] = Cell{};
    m_occupied.clear();
    const auto add = [this](std::uint32_t pixel, std::uint32_t run) {
        const std::uint16_t code = code_of(pixel);
        Cell& cell = m_cells[code];
        if (cell.count == 0)
            m_occupied.push_back(code);
        cell.count += run;
        cell.r += static_cast<std::uint64_t>((pixel >> 16) & 255) * run;
        cell.g += static_cast<std::uint64_t>((pixel >> 8) & 255) * run;
        cell.b += static_cast<std::uint64_t>(pixel & 255) * run;
    };
    // Screens are mostly runs of one colour, counted once a run.
    for (int y = 0; y < area.height; ++y) {
        const std::uint32_t* row = frame.row(area.y + y) + area.x;
        std::uint32_t current = row[0];
        std::uint32_t run = 1;
        for (int x = 1; x < area.width; ++x) {
            if (row[x] == current) {
                ++run;
                continue;
            }
            add(current, run);
            current = row[x];
            run = 1;
        }
        add(current, run);
    }
}

void PaletteQuantizer::measure(Box& box) const
{
    box.count = 0;
    for (int axis = 0; axis < 3; ++axis) {
        box.low[axis] = 31;
        box.high[axis] = 0;
    }
    for (std::uint32_t i = box.begin; i < box.end; ++i) {
        const std::uint16_t code = m_occupied[i];
        box.count += m_cells[code].count;
        for (int axis = 0; axis < 3; ++axis) {
            const std::uint8_t value = axis_value(code, axis);
            box.low[axis] = std::min(box.low[axis], value);
            box.high[axis] = std::max(box.high[axis], value);
        }
    }
}

namespace {

// The axis with the widest weighted extent, and that extent (0 for a box of one cell).
std::pair<int, std::uint32_t> widest_axis(const std::uint8_t (&low)[3], const std::uint8_t (&high)[3])
{
    int widest = 0;
    std::uint32_t extent = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const std::uint32_t weighted = axis_weights[static_cast<std::size_t>(axis)] * (high[axis] - low[axis]);
        if (weighted > extent) {
            widest = axis;
            extent = weighted;
        }
    }
    return {widest, extent};
}

} // namespace

void PaletteQuantizer::cut_boxes()
{
    m_boxes.clear();
    Box all;
    all.end = static_cast<std::uint32_t>(m_occupied.size());
    measure(all);
    m_boxes.push_back(all);
    while (m_boxes.size() < most_colours) {
        // The box whose pixels stray furthest from one colour; the first of equals, so that the
        // order of the cuts depends on the pixels alone.
        std::size_t chosen = m_boxes.size();
        std::uint64_t best = 0;
        for (std::size_t i = 0; i < m_boxes.size(); ++i) {
            const std::uint64_t score = m_boxes[i].count * widest_axis(m_boxes[i].low, m_boxes[i].high).second;
            if (score > best) {
                best = score;
                chosen = i;
            }
        }
        if (chosen == m_boxes.size())
            return;
        Box upper;
        split(m_boxes[chosen], upper);
        m_boxes.push_back(upper);
    }
}

void PaletteQuantizer::split(Box& box, Box& upper)
{
    const int axis = widest_axis(box.low, box.high).first;
    std::array<std::uint64_t, 32> pixels_at{};
    for (std::uint32_t i = box.begin; i < box.end; ++i)
        pixels_at[axis_value(m_occupied[i], axis)] += m_cells[m_occupied[i]].count;
    // The cut lies below the highest value, so both halves keep a cell.
    int cut = box.low[axis];
    std::uint64_t below = pixels_at[static_cast<std::size_t>(cut)];
    while (cut + 1 < box.high[axis] && below * 2 < box.count) {
        ++cut;
        below += pixels_at[static_cast<std::size_t>(cut)];
    }
    // A stable partition keeps the cells in the order they were met.
    m_scratch.clear();
    std::uint32_t kept = box.begin;
    for (std::uint32_t i = box.begin; i < box.end; ++i) {
        const std::uint16_t code = m_occupied[i];
        if (axis_value(code, axis) <= cut)
            m_occupied[kept++] = code;
        else
            m_scratch.push_back(code);
    }
    std::copy(m_scratch.begin(), m_scratch.end(), m_occupied.begin() + kept);
    upper.begin = kept;
    upper.end = box.end;
    box.end = kept;
    measure(box);
    measure(upper);
}

void PaletteQuantizer::make_palette(IndexedImage& image)
{
    image.palette.clear();
    for (const Box& box : m_boxes) {
        std::uint64_t r = 0;
        std::uint64_t g = 0;
        std::uint64_t b = 0;
        const auto index = static_cast<std::uint8_t>(image.palette.size());
        for (std::uint32_t i = box.begin; i < box.end; ++i) {
            const Cell& cell = m_cells[m_occupied[i]];
            r += cell.r;
            g += cell.g;
            b += cell.b;
            m_table[m_occupied[i]] = index;
        }
        image.palette.push_back({mean_of(r, box.count), mean_of(g, box.count), mean_of(b, box.count)});
    }
    // With as many boxes as cells every cell has its own colour; else a cell near a box's edge
    // may lie nearer another box's colour than its own.
    if (m_boxes.size() < m_occupied.size())
        map_cells_to_nearest(image.palette);
}

void PaletteQuantizer::map_cells_to_nearest(const std::vector<PaletteColor>& palette)
{
    alignas(32) std::array<std::int32_t, most_colours> red{};
    alignas(32) std::array<std::int32_t, most_colours> green{};
    alignas(32) std::array<std::int32_t, most_colours> blue{};
    const std::size_t entries = std::min(most_colours, (palette.size() + 7) / 8 * 8);
    for (std::size_t j = 0; j < entries; ++j) {
        const PaletteColor colour = palette[j < palette.size() ? j : 0];
        red[j] = colour.r;
        green[j] = colour.g;
        blue[j] = colour.b;
    }
    m_means.resize(3 * m_occupied.size());
    for (std::size_t i = 0; i < m_occupied.size(); ++i) {
        const Cell& cell = m_cells[m_occupied[i]];
        m_means[3 * i] = mean_of(cell.r, cell.count);
        m_means[3 * i + 1] = mean_of(cell.g, cell.count);
        m_means[3 * i + 2] = mean_of(cell.b, cell.count);
    }
    map_to_nearest(red.data(), green.data(), blue.data(), static_cast<int>(entries), m_occupied.data(), m_means.data(),
        m_occupied.size(), m_table.data());
}

void PaletteQuantizer::map_pixels(const compositor::Canvas& frame, Area area, IndexedImage& image) const
{
    std::uint8_t* out = image.indices.data();
    const std::uint8_t* table = m_table.data();
    for (int y = 0; y < area.height; ++y) {
        const std::uint32_t* row = frame.row(area.y + y) + area.x;
        for (int x = 0; x < area.width; ++x)
            out[x] = table[code_of(row[x])];
        out += area.width;
    }
}

} // namespace pellix_bridge::exporting::gif
