#include "pellix_encoder/writer/settings.hpp"

#include <algorithm>
#include <limits>

namespace pellix_encoder::writer {

namespace {

constexpr std::uint64_t minimum_bit_rate = 4'000'000;
constexpr std::uint64_t maximum_bit_rate = 60'000'000;

std::uint64_t saturating_product(std::uint64_t left, std::uint64_t right)
{
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(left, right, &product))
        return std::numeric_limits<std::uint64_t>::max();
    return product;
}

std::uint64_t saturating_truncation(double value)
{
    // 2^64 itself is exactly representable; anything at or above it saturates.
    constexpr double limit = 18446744073709551616.0;
    if (!(value > 0.0))
        return 0;
    if (value >= limit)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

} // namespace

std::uint64_t video_bit_rate(std::uint64_t width, std::uint64_t height, std::uint32_t fps)
{
    const double pixels = static_cast<double>(saturating_product(width, height));
    const std::uint64_t rate = saturating_truncation(pixels * static_cast<double>(fps) * 0.08);
    return std::clamp(rate, minimum_bit_rate, maximum_bit_rate);
}

// The fastest presets that still look good, chosen so that one encoder keeps up with the frame
// rate on two cores: 1080p30 encodes at about 75 frames a second with "veryfast" there, 1080p60
// needs "superfast" (about 110), and anything larger "ultrafast".
const char* video_preset(std::uint64_t width, std::uint64_t height, std::uint32_t fps)
{
    const double pixel_rate = static_cast<double>(width) * static_cast<double>(height) * fps;
    if (pixel_rate <= 1920.0 * 1080.0 * 30.0)
        return "veryfast";
    if (pixel_rate <= 1920.0 * 1080.0 * 60.0)
        return "superfast";
    return "ultrafast";
}

} // namespace pellix_encoder::writer
