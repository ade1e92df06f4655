/*
 * Looks up values by recording id and runs the caller's build function on a miss. A successful
 * build is stored and shared by pointer, unless it is marked for this call only; an error is
 * returned and not stored. Builds do not block other callers, so two lookups of one id can both
 * build, and the one that finishes last replaces the entry.
 */
#include <atomic>
#include <future>
#include <latch>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pellix_render/service/recording_cache.hpp"

namespace pellix_render::service {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Ids differ in the first byte alone, so equal arguments give equal ids and therefore the same
// entry.
RecordingId id_of(std::uint8_t first)
{
    std::array<std::uint8_t, 16> bytes{};
    bytes[0] = first;
    // The high half of byte 6 holds the UUID version, here 4.
    bytes[6] = 0x40;
    return RecordingId(pellix_core::id::Uuid(bytes));
}

TEST(RecordingCache, BuildsOnceAndSharesTheValue)
{
    RecordingCache<std::string> cache("test cache");
    int builds = 0;
    const auto build = [&builds]() -> Result<Built<std::string>> {
        ++builds;
        return Built<std::string>{"value"};
    };
    const auto first = cache.get_or_build(id_of(1), build);
    const auto second = cache.get_or_build(id_of(1), build);
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(**first, "value");
    // Compares the pointers, not the texts: both callers hold the same object.
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(builds, 1);

    // Another recording is another entry.
    ASSERT_TRUE(cache.get_or_build(id_of(2), build).has_value());
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(cache.name(), "test cache");
}

TEST(RecordingCache, AFailureOrAOneCallValueIsBuiltAgainNextTime)
{
    RecordingCache<std::string> cache("test cache");
    int builds = 0;
    const auto failing = [&builds]() -> Result<Built<std::string>> {
        ++builds;
        return std::unexpected(CoreError::not_found("recording x"));
    };
    const auto passing = [&builds]() -> Result<Built<std::string>> {
        ++builds;
        // The caller still gets the value, but the cache does not keep it.
        return Built<std::string>{"for now", Keep::ThisCallOnly};
    };
    EXPECT_EQ(cache.get_or_build(id_of(1), failing).error(), CoreError::not_found("recording x"));
    EXPECT_EQ(cache.find(id_of(1)), nullptr);
    EXPECT_EQ(**cache.get_or_build(id_of(1), passing), "for now");
    EXPECT_EQ(**cache.get_or_build(id_of(1), passing), "for now");
    EXPECT_EQ(cache.find(id_of(1)), nullptr);
    // One failed build and two for-this-call builds; none was answered from the cache.
    EXPECT_EQ(builds, 3);
}

TEST(RecordingCache, ALookupDuringABuildBuildsTooAndTheLaterInsertWins)
{
    RecordingCache<std::string> cache("test cache");
    std::latch first_started(1);
    std::latch second_done(1);
    auto slow = std::async(std::launch::async, [&] {
        return cache.get_or_build(id_of(1), [&]() -> Result<Built<std::string>> {
            first_started.count_down();
            // Held until the other caller has built and inserted: the cache must not wait for us.
            second_done.wait();
            return Built<std::string>{"slow"};
        });
    });
    // Makes sure the slow build is already running, so the next lookup cannot find its value.
    first_started.wait();
    // If the cache held a lock while building, this call would wait for the slow build, which
    // itself waits for `second_done`, and the test would hang.
    const auto fast = cache.get_or_build(id_of(1), []() -> Result<Built<std::string>> { return Built<std::string>{"fast"}; });
    // Released only after "fast" is stored, which fixes the order of the two inserts.
    second_done.count_down();
    const auto slow_value = slow.get();
    ASSERT_TRUE(fast.has_value() && slow_value.has_value());
    EXPECT_EQ(**fast, "fast");
    EXPECT_EQ(**slow_value, "slow");
    EXPECT_EQ(*cache.find(id_of(1)), "slow");
    // The replaced value stays valid for its holder.
    EXPECT_EQ(fast->use_count(), 1);
}

} // namespace
} // namespace pellix_render::service
