/*
 * Reads hexadecimal colour text into channels from 0 to 1, and packs such channels into
 * premultiplied canvas pixels. Text that does not parse gives black instead of an error, so
 * callers have no failure to handle.
 */
#include "compositor/color.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pellix_bridge::compositor {
namespace {

std::uint32_t channel_byte(double value)
{
    // The negated test also catches a value that is not a number, before it can reach lround.
    if (!(value > 0))
        return 0;
    return static_cast<std::uint32_t>(std::lround(std::min(value, 1.0) * 255));
}

} // namespace

Color color_from_hex(std::string_view text)
{
    while (text.starts_with('#'))
        text.remove_prefix(1);
    while (text.ends_with('#'))
        text.remove_suffix(1);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    std::uint32_t number = 0;
    // from_chars takes no sign, so "+-1" and "++1" fail here as they should.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
    // from_chars stops at the first character that is not a digit, so "12zz" would otherwise pass
    // as 0x12.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        number = 0;
    return {((number >> 16) & 255) / 255.0, ((number >> 8) & 255) / 255.0, (number & 255) / 255.0, 1};
}

std::uint32_t premultiplied_pixel(const Color& color)
{
    // Clamped before the multiplication, so the colours and the alpha byte are scaled by the same
    // value.
    const double alpha = std::isfinite(color.a) ? std::clamp(color.a, 0.0, 1.0) : 0;
    return channel_byte(alpha) << 24 | channel_byte(color.r * alpha) << 16 | channel_byte(color.g * alpha) << 8
        | channel_byte(color.b * alpha);
}

} // namespace pellix_bridge::compositor
