/*
 * Finds the threads of the current process and reads their processor time and voluntary waits from
 * Linux's /proc/self/task. Each call reads afresh, and figures that cannot be read, such as those
 * of an ended thread, come back as nullopt.
 */
#include "pellix_testing/thread_stats.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace pellix_testing {

namespace {

std::filesystem::path task_folder(pid_t thread)
{
    return std::filesystem::path("/proc/self/task") / std::to_string(thread);
}

} // namespace

std::vector<pid_t> own_threads()
{
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        threads.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    std::ranges::sort(threads);
    return threads;
}

// Looks at least once, even with a zero wait. Linux keeps only 15 characters of a thread name, so
// a longer name never matches; among equal names the lowest id wins.
std::optional<pid_t> thread_named(std::string_view name, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        for (pid_t thread : own_threads()) {
            std::string comm;
            std::getline(std::ifstream(task_folder(thread) / "comm"), comm);
            if (comm == name)
                return thread;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::int64_t> thread_run_time_ns(pid_t thread)
{
    std::int64_t on_cpu = 0;
    if (std::ifstream(task_folder(thread) / "schedstat") >> on_cpu)
        return on_cpu;
    return std::nullopt;
}

std::optional<std::int64_t> thread_waits(pid_t thread)
{
    constexpr std::string_view key = "voluntary_ctxt_switches:";
    std::ifstream status(task_folder(thread) / "status");
    for (std::string line; std::getline(status, line);) {
        // Matching from the start of the line keeps "nonvoluntary_ctxt_switches:" out.
        if (line.starts_with(key))
            return std::stoll(line.substr(key.size()));
    }
    return std::nullopt;
}

} // namespace pellix_testing
