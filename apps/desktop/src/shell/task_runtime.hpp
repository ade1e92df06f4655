#pragma once

// The shared runtime for background work: a few threads running an asio io_context for short
// tasks and timers, and a bounded pool for work that blocks (SQLite, FFmpeg, the network). Its
// threads are named ("pellix-task", "pellix-blocking") and panics on them end the task, not the
// process. Quitting ends the process without joining them (see quit.hpp).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace pellix_desktop_lib::shell {

class TaskRuntime {
public:
    TaskRuntime(std::size_t task_threads, std::size_t blocking_threads);
    // Stops the context and joins; only tests end a runtime this way.
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    asio::io_context& context() { return m_context; }

    // A detached task; must not block for long.
    void spawn(std::function<void()> task);
    // Runs `task` after `delay` on a task thread.
    void after(std::chrono::milliseconds delay, std::function<void()> task);
    // Work that blocks; runs in submission order on the first free blocking thread.
    void spawn_blocking(std::function<void()> work);

private:
    void run_blocking();

    asio::io_context m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_blocking; // guarded by m_mutex
    bool m_stopping = false; // guarded by m_mutex
    std::vector<std::thread> m_threads;
};

} // namespace pellix_desktop_lib::shell
