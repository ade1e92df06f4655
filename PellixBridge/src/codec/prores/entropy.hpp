#pragma once

// The entropy codes of a ProRes slice: one component's quantised coefficients (the DC of every
// block, then the AC levels run-length coded across the blocks), and the alpha plane's values and
// runs.

#include <cstddef>
#include <cstdint>

#include "codec/prores/bit_writer.hpp"

namespace pellix_bridge::codec::prores {

// `levels` holds a component's coefficients interleaved as they are coded: coefficient `i` (in the
// scan's order) of block `b` at i × blocks + b. `blocks` is 4, 8, 16 or 32.
void put_component(BitWriter& bits, const std::int16_t* levels, int blocks);

// `count` alpha values of 8 bits, in the slice's raster order.
void put_alpha(BitWriter& bits, const std::uint8_t* alpha, int count);

// The most bytes put_component and put_alpha can write for a slice of `blocks` blocks a component,
// whatever the values.
constexpr std::size_t component_bound(int blocks)
{
    return static_cast<std::size_t>(blocks) * 64 * 9 + 8;
}
constexpr std::size_t alpha_bound(int count)
{
    return static_cast<std::size_t>(count) * 3 + 8;
}

} // namespace pellix_bridge::codec::prores
