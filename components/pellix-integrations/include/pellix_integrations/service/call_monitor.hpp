#pragma once

// Notices when another application starts or ends a call: an application that records the
// microphone for a few polls in a row is taken to be in a call, and one that stops for a few
// polls has ended it. The monitor publishes CallDetected and CallEnded on the event bus and keeps
// the list of calls in progress; it never records anything itself.
//
// Threads: one CallMonitor is shared (by shared_ptr) between the detector's thread, which polls,
// and the command handlers, which read active_calls. "monitor lock" guards the table and is held
// only for a table update or a copy, never while listing or publishing.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pellix_core/events/event_bus.hpp"
#include "pellix_core/result.hpp"
#include "pellix_integrations/service/call_app.hpp"
#include "pellix_integrations/service/call_process_source.hpp"

namespace pellix_integrations::service {

// Consecutive polls that must disagree with an application's state before it changes.
inline constexpr std::uint32_t call_app_start_polls = 3;
inline constexpr std::uint32_t other_app_start_polls = 10;
inline constexpr std::uint32_t call_end_polls = 4;

struct TrackedApp {
    // Fixed when the entry is made; a later poll's name does not replace it.
    std::string name;
    // Consecutive polls whose observation disagreed with `in_call`.
    std::uint32_t streak = 0;
    bool in_call = false;
};

class CallMonitor {
public:
    // The applications whose call was reported and has not ended, by name in byte order.
    std::vector<CallApp> active_calls() const;

    // One poll's step on the table: `observed` maps the bundle identifier of each application
    // recording now to its name. Returns the events it gives, ends before starts. Either the
    // whole step happens or, when it throws (memory), none of it.
    std::vector<CallEvent> observe(const std::map<std::string, std::string>& observed);

private:
    // "monitor lock"
    mutable std::mutex m_mutex;
    std::map<std::string, TrackedApp> m_apps;
};

// One poll at a time: lists the recording applications, leaves out the system services and
// Pellix itself with every process it started (its web views record through children of its
// own), steps the monitor, logs and publishes the events. Never throws.
class CallPoller {
public:
    CallPoller(
        std::shared_ptr<CallMonitor> monitor, CallProcessSource& source, pellix_core::events::EventSender events);

    void poll();

private:
    void report_failure(const pellix_core::CoreError& error);

    std::shared_ptr<CallMonitor> m_monitor;
    CallProcessSource& m_source;
    pellix_core::events::EventSender m_events;
    // A failed listing was warned about in this run of the detector.
    bool m_warned = false;
};

// The thread "pellix-call-detector": polls, waits `poll_interval`, polls again, until the detector
// is destroyed. A new recording stream reported by the source ends a wait early, but never two
// waits in a row, so polls stay at least one interval apart every other time and the start and end
// counts keep their meaning.
class CallDetector {
public:
    struct Options {
        std::chrono::milliseconds poll_interval{1000};
    };

    // Fails only when the thread cannot be started.
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<CallDetector>> start(std::shared_ptr<CallMonitor> monitor,
        std::unique_ptr<CallProcessSource> source, pellix_core::events::EventSender events, Options options);
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<CallDetector>> start(std::shared_ptr<CallMonitor> monitor,
        std::unique_ptr<CallProcessSource> source, pellix_core::events::EventSender events)
    {
        return start(std::move(monitor), std::move(source), std::move(events), Options{});
    }

    // Stops the thread after its current poll and waits for it.
    ~CallDetector();
    CallDetector(const CallDetector&) = delete;
    CallDetector& operator=(const CallDetector&) = delete;

    // The thread's id, for measuring what it costs.
    std::thread::native_handle_type native_handle() { return m_thread.native_handle(); }

private:
    CallDetector(std::shared_ptr<CallMonitor> monitor, std::unique_ptr<CallProcessSource> source,
        pellix_core::events::EventSender events, Options options);
    void run();

    Options m_options;
    // Guards the two flags below; the source's wake callback takes it, so it is never held while
    // the source is called.
    std::mutex m_wake_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_new_recorder = false;
    // Destroyed before the flags above, so that its wake callback never outlives them.
    std::unique_ptr<CallProcessSource> m_source;
    CallPoller m_poller;
    std::thread m_thread;
};

} // namespace pellix_integrations::service
