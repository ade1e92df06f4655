#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "pellix_core/sync/named_mutex.hpp"

namespace pellix_core::sync {
namespace {

TEST(NamedMutex, TryLockAnswersNoneWhileAnotherHolds)
{
    NamedMutex mutex{"test lock"};
    {
        NamedMutex::Guard held = mutex.lock();
        bool taken = true;
        // Another thread: std::mutex may not be taken twice by one thread, even to try.
        std::thread([&] { taken = mutex.try_lock().has_value(); }).join();
        EXPECT_FALSE(taken);
    }
    std::optional<NamedMutex::Guard> free = mutex.try_lock();
    EXPECT_TRUE(free.has_value());
}

TEST(NamedMutex, ReleasedByAMovedGuardOnce)
{
    NamedMutex mutex{"test lock"};
    {
        std::optional<NamedMutex::Guard> taken = mutex.try_lock();
        ASSERT_TRUE(taken.has_value());
        NamedMutex::Guard moved(std::move(*taken));
        taken.reset();
        bool free_meanwhile = true;
        std::thread([&] { free_meanwhile = mutex.try_lock().has_value(); }).join();
        EXPECT_FALSE(free_meanwhile);
    }
    EXPECT_TRUE(mutex.try_lock().has_value());
}

void unwind_through(NamedMutex& mutex)
{
    NamedMutex::Guard guard = mutex.lock();
    throw std::runtime_error("half done");
}

TEST(NamedMutexDeathTest, AHolderThatUnwoundStopsEveryLaterTaker)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto poison_then = [](bool try_only) {
        NamedMutex mutex{"recorder lock"};
        try {
            unwind_through(mutex);
        } catch (const std::runtime_error&) {
        }
        if (try_only)
            (void)mutex.try_lock();
        else
            (void)mutex.lock();
    };
    EXPECT_DEATH(poison_then(false), "recorder lock poisoned");
    EXPECT_DEATH(poison_then(true), "recorder lock poisoned");
}

} // namespace
} // namespace pellix_core::sync
