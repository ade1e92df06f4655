#pragma once

// The periodic look at the release feed: a first check a while after start, then one every
// interval, each installing at once when the setting says so at that moment.

#include <chrono>
#include <functional>
#include <memory>

#include "updates/updates.hpp"

namespace pellix_desktop_lib::updates {

struct CheckSchedule {
    std::chrono::milliseconds first{std::chrono::seconds(30)};
    std::chrono::milliseconds every{std::chrono::seconds(21'600)};
};

// Runs the function after the delay on a thread that may block (the check waits for the network).
using BlockingTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

// Returns at once; the checks go on for the life of `updates`'s last owner. `auto_install` is
// read before every check.
void scheduled_update_checks(
    std::shared_ptr<Updates> updates, BlockingTimer after, std::function<bool()> auto_install, CheckSchedule schedule);

} // namespace pellix_desktop_lib::updates
