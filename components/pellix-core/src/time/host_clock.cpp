/*
 * Reads the monotonic clock and converts media times to and from nanoseconds, multiplying in 128
 * bits and clamping the result to the 64-bit range.
 */
#include "pellix_core/time/host_clock.hpp"

#include <limits>

#include <time.h>

namespace pellix_core::time {

namespace {

// -Wpedantic accepts the compiler's 128-bit type only through __extension__.
__extension__ typedef __int128 Int128;

constexpr std::uint32_t time_valid_flag = 1;
constexpr Int128 nanoseconds_per_second = 1'000'000'000;

std::int64_t saturate(Int128 value)
{
    if (value > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (value < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace

std::int64_t host_time_ns()
{
    timespec now{};
    // A failed reading gives 0, which looks to the caller like a real time of 0.
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0;
    return saturate(static_cast<Int128>(now.tv_sec) * nanoseconds_per_second + now.tv_nsec);
}

std::optional<std::int64_t> media_time_ns(const pellix_time& time)
{
    // Rejecting a timescale of 0 or less also protects the division below. A value of 1,001 at
    // timescale 30,000 gives 33,366,666 ns.
    if ((time.flags & time_valid_flag) == 0 || time.timescale <= 0)
        return std::nullopt;
    // C++ integer division truncates toward zero, as the conversion requires.
    return saturate(static_cast<Int128>(time.value) * nanoseconds_per_second / time.timescale);
}

pellix_time time_of_ns(std::int64_t nanoseconds)
{
    return pellix_time{.value = nanoseconds, .timescale = 1'000'000'000, .flags = PELLIX_TIME_VALID};
}

} // namespace pellix_core::time
