// The shell's slots and the store that keeps the application state.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/managed_state.hpp"
#include "state/pending_request.hpp"
#include "state/recovered_titles.hpp"

namespace pellix_desktop_lib::state {
namespace {

// Only the first test stores this type; its value merely labels the two instances, since the check
// there compares pointers.
struct Counter {
    int value = 0;
};

TEST(ManagedState, AValueIsThereOnlyOnceStoredAndTheFirstOneStays)
{
    ManagedState managed;
    EXPECT_EQ(managed.try_state<Counter>(), nullptr) << "nothing before it is stored";
    auto first = std::make_shared<Counter>(Counter{1});
    EXPECT_TRUE(managed.manage(first));
    // A second value of the same type is refused with false, and the next lookup must return the
    // very pointer stored first, so an equal copy would not pass.
    EXPECT_FALSE(managed.manage(std::make_shared<Counter>(Counter{2})));
    EXPECT_EQ(managed.try_state<Counter>(), first);
    EXPECT_EQ(managed.try_state<std::string>(), nullptr) << "kept by type";
}

TEST(RecoveredTitles, TheTitlesAreHandedOutOnceInTheirOrder)
{
    RecoveredTitles recovered({"Second take", "First take"});
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(recovered.take(), (std::vector<std::string>{"Second take", "First take"}));
    EXPECT_TRUE(recovered.take().empty());
}

TEST(PendingRequest, ARequestWaitsUntilTakenOrCleared)
{
    PendingRequest pending;
    EXPECT_FALSE(pending.take().has_value());
    PendingRequest::RecordingRequest request;
    request.title = "Countdown";
    pending.set(request);
    auto taken = pending.take();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->title, "Countdown");
    EXPECT_FALSE(pending.take().has_value()) << "taking leaves none";
    // The same local request is stored a second time, so clear() is tried on a full slot; on an
    // empty one the last check would prove nothing.
    pending.set(request);
    pending.clear();
    EXPECT_FALSE(pending.take().has_value()) << "a cancelled countdown drops the request";
}

} // namespace
} // namespace pellix_desktop_lib::state
