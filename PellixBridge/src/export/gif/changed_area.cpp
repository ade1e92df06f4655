/*
 * Finds the rectangle by trimming equal rows from the top and bottom, then narrowing the columns
 * over the rows that remain.
 */
#include "export/gif/changed_area.hpp"

#include <algorithm>
#include <cstring>

namespace pellix_bridge::exporting::gif {

namespace {

bool same_row(const compositor::Canvas& previous, const compositor::Canvas& current, int y)
{
    return std::memcmp(previous.row(y), current.row(y), static_cast<std::size_t>(current.width()) * 4) == 0;
}

} // namespace

std::optional<Area> changed_area(const compositor::Canvas& previous, const compositor::Canvas& current)
{
    const int width = current.width();
    const int height = current.height();
    if (previous.width() != width || previous.height() != height)
        return Area{0, 0, width, height};
    int top = 0;
    while (top < height && same_row(previous, current, top))
        ++top;
    if (top == height)
        return std::nullopt;
    // The loop needs no bound: row `top` is known to differ, so it stops there at the latest.
    int bottom = height - 1;
    while (same_row(previous, current, bottom))
        --bottom;
    // Each scan below stops at the edge found so far, so the span only widens: changes in columns
    // 3 to 5 of one row and 1 to 4 of the next give left 1 and right 5.
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* before = previous.row(y);
        const std::uint32_t* now = current.row(y);
        int x = 0;
        while (x < left && before[x] == now[x])
            ++x;
        left = std::min(left, x);
        int last = width - 1;
        while (last > right && before[last] == now[last])
            --last;
        right = std::max(right, last);
    }
    return Area{left, top, right - left + 1, bottom - top + 1};
}

} // namespace pellix_bridge::exporting::gif
