#pragma once

// The per-pixel blends of the compositor over whole rows, so that the loops that run over every
// pixel of a layer vectorise: the same integer arithmetic as `over` (canvas.hpp) and `mix`, so a
// row gives the bytes the one-pixel forms give.

#include <cstdint>

// The loops over a frame's pixels are built for the processor's best level as well as the base
// one, chosen when the module loads.
#if defined(__x86_64__)
#define PELLIX_COMPOSITOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define PELLIX_COMPOSITOR_CLONES
#endif

namespace pellix_bridge::compositor {

// `under` and `top` (premultiplied) mixed by `amount` from 0 (under) to 256 (top), each channel
// rounded. Two channels at a time: 255·256 still fits the 16 bits each has.
inline std::uint32_t mix(std::uint32_t under, std::uint32_t top, std::uint32_t amount)
{
    const std::uint32_t keep = 256 - amount;
    const std::uint32_t red_blue
        = (((under & 0xff00ffU) * keep + (top & 0xff00ffU) * amount + 0x800080U) >> 8) & 0xff00ffU;
    const std::uint32_t alpha_green
        = ((((under >> 8) & 0xff00ffU) * keep + ((top >> 8) & 0xff00ffU) * amount + 0x800080U)) & 0xff00ff00U;
    return alpha_green | red_blue;
}

// out[i] = over(top[i], out[i]).
void over_row(std::uint32_t* out, const std::uint32_t* top, int count);

// out[i] = mix(out[i], top[i], amount).
void mix_row(std::uint32_t* out, const std::uint32_t* top, std::uint32_t amount, int count);

// out[i] = mix(under[i], top[i], amount).
void mix_rows(const std::uint32_t* under, const std::uint32_t* top, std::uint32_t amount, int count, std::uint32_t* out);

} // namespace pellix_bridge::compositor
