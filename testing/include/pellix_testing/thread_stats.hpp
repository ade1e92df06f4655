#pragma once

// What the kernel counts for each thread of this process: for tests that check a thread rests,
// and for benchmarks that measure what it costs.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace pellix_testing {

// The ids of this process's threads now, sorted.
std::vector<pid_t> own_threads();

// The id of the thread named `name`, waiting up to `wait` for it to appear and take the name.
std::optional<pid_t> thread_named(std::string_view name, std::chrono::milliseconds wait = std::chrono::seconds(1));

// Nanoseconds the thread has run, from the scheduler's statistics; none once it is gone.
std::optional<std::int64_t> thread_run_time_ns(pid_t thread);

// How often the thread gave up its core to wait (its voluntary context switches), each a wake-up
// later. A busy machine preempts threads, which is counted apart, so load does not add to it.
// None once it is gone.
std::optional<std::int64_t> thread_waits(pid_t thread);

} // namespace pellix_testing
