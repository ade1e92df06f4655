/*
 * Reads the monotonic clock as one nanosecond count, and wraps such counts as valid sample times
 * with a billion ticks per second.
 */
#include "devices/capture_source.hpp"

#include <time.h>

namespace pellix_bridge::devices {

std::int64_t host_time_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

pellix_time time_of_ns(std::int64_t nanoseconds)
{
    return pellix_time{.value = nanoseconds, .timescale = 1'000'000'000, .flags = PELLIX_TIME_VALID};
}

} // namespace pellix_bridge::devices
