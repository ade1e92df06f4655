/*
 * Runs a chain of one-shot timers in which each check arms the next. The closures share one
 * Schedule, which holds `updates` weakly, so a pending timer does not keep it alive.
 */
#include "updates/scheduled_checks.hpp"

namespace pellix_desktop_lib::updates {

namespace {

struct Schedule {
    std::weak_ptr<Updates> updates;
    BlockingTimer after;
    std::function<bool()> auto_install;
    CheckSchedule delays;
};

void check_then_wait(const std::shared_ptr<const Schedule>& schedule)
{
    // The owning pointer is held through the check; when none can be had, the chain ends here.
    const auto updates = schedule->updates.lock();
    if (!updates)
        return;
    // A check already running makes this one answer its status at once.
    static_cast<void>(updates->check_release_feed(schedule->auto_install()));
    // Armed after the check returns, so the interval counts from its end.
    schedule->after(schedule->delays.every, [schedule] { check_then_wait(schedule); });
}

} // namespace

void scheduled_update_checks(
    std::shared_ptr<Updates> updates, BlockingTimer after, std::function<bool()> auto_install, CheckSchedule schedule)
{
    auto state = std::make_shared<const Schedule>(Schedule{updates, std::move(after), std::move(auto_install), schedule});
    state->after(schedule.first, [state] { check_then_wait(state); });
}

} // namespace pellix_desktop_lib::updates
