#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>
#include <time.h>

#include "pellix_core/time/host_clock.hpp"

namespace pellix_core::time {
namespace {

TEST(MediaTime, ConvertsToNanoseconds)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string_view name;
        pellix_time time;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"two seconds at 600", {1200, 600, 1}, 2'000'000'000},
        {"nanoseconds unchanged", {123'456'789, 1'000'000'000, 1}, 123'456'789},
        {"a third of a second truncates", {1, 3, 1}, 333'333'333},
        {"negative truncates toward zero", {-1, 3, 1}, -333'333'333},
        // the product needs more than 64 bits before the division
        {"large value at 90 kHz", {largest / 100'000, 90'000, 1}, 1024819115206077777},
        {"beyond 64 bits saturates", {largest, 1, 1}, largest},
        {"other flag bits ignored", {600, 600, 0x3}, 1'000'000'000},
        // not a time
        {"valid flag clear", {600, 600, 0}, std::nullopt},
        {"timescale zero", {600, 0, 1}, std::nullopt},
        {"timescale negative", {600, -600, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(media_time_ns(c.time), c.expected);
    }
}

TEST(MediaTime, NanosecondTimesReadBackUnchanged)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    for (const std::int64_t nanoseconds : {std::int64_t{0}, std::int64_t{-1}, largest}) {
        SCOPED_TRACE(nanoseconds);
        EXPECT_EQ(media_time_ns(time_of_ns(nanoseconds)), nanoseconds);
    }
}

TEST(HostClock, ReadsTheMonotonicClock)
{
    timespec before{};
    ::clock_gettime(CLOCK_MONOTONIC, &before);
    const std::int64_t now = host_time_ns();
    timespec after{};
    ::clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(now, before.tv_sec * 1'000'000'000LL + before.tv_nsec);
    EXPECT_LE(now, after.tv_sec * 1'000'000'000LL + after.tv_nsec);
}

} // namespace
} // namespace pellix_core::time
