#include "compositor/pixel_rows.hpp"

namespace pellix_bridge::compositor {
namespace {

// `over` without its branches: channel pairs times 255 − top's alpha, rounded as multiply_bytes
// rounds (x·y + 128, plus that over 256, over 256), then top added; a transparent top leaves the
// pixel as it is, as `over` does.
inline std::uint32_t over_pairs(std::uint32_t top, std::uint32_t bottom)
{
    const std::uint32_t keep = 255 - (top >> 24);
    std::uint32_t red_blue = (bottom & 0xff00ffU) * keep + 0x800080U;
    red_blue = ((red_blue + ((red_blue >> 8) & 0xff00ffU)) >> 8) & 0xff00ffU;
    std::uint32_t alpha_green = ((bottom >> 8) & 0xff00ffU) * keep + 0x800080U;
    alpha_green = (alpha_green + ((alpha_green >> 8) & 0xff00ffU)) & 0xff00ff00U;
    const std::uint32_t blended = top + (alpha_green | red_blue);
    return keep == 255 ? bottom : blended;
}

} // namespace

PELLIX_COMPOSITOR_CLONES void over_row(std::uint32_t* out, const std::uint32_t* top, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = over_pairs(top[i], out[i]);
}

PELLIX_COMPOSITOR_CLONES void mix_row(std::uint32_t* out, const std::uint32_t* top, std::uint32_t amount, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = mix(out[i], top[i], amount);
}

PELLIX_COMPOSITOR_CLONES void mix_rows(
    const std::uint32_t* under, const std::uint32_t* top, std::uint32_t amount, int count, std::uint32_t* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = mix(under[i], top[i], amount);
}

} // namespace pellix_bridge::compositor
