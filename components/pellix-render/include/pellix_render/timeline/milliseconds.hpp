#pragma once

// Sums of milliseconds of recording time. Times are stored in 32 bits, and a bogus time near 2^32
// in a telemetry file or a document must not wrap around to the start of the recording: a sum that
// is stored saturates at the largest 32-bit time (add_ms), and one that is only compared is
// compared in 64 bits (wide_ms), exactly.

#include <cstdint>
#include <limits>

namespace pellix_render::timeline {

inline constexpr std::uint32_t max_ms = std::numeric_limits<std::uint32_t>::max();

constexpr std::uint32_t add_ms(std::uint32_t time, std::uint64_t amount)
{
    const std::uint64_t sum = std::uint64_t{time} + amount;
    return sum > max_ms ? max_ms : static_cast<std::uint32_t>(sum);
}

constexpr std::uint64_t wide_ms(std::uint32_t time, std::uint64_t amount)
{
    return std::uint64_t{time} + amount;
}

// 0 rather than below it.
constexpr std::uint32_t subtract_ms(std::uint32_t time, std::uint32_t amount)
{
    return time < amount ? 0 : time - amount;
}

} // namespace pellix_render::timeline
