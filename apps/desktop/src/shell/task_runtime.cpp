/*
 * Runs background work on two sets of threads: one shares an asio context for tasks and timers,
 * the other takes blocking work from a queue guarded by a mutex. The work guard keeps the context
 * running while it is idle. Destruction raises the stop flag, stops the context and joins, so work
 * still queued is dropped while work in progress finishes.
 */
#include "shell/task_runtime.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "shell/crash.hpp"

namespace pellix_desktop_lib::shell {

TaskRuntime::TaskRuntime(std::size_t task_threads, std::size_t blocking_threads)
    : m_guard(asio::make_work_guard(m_context))
{
    for (std::size_t i = 0; i < task_threads; ++i) {
        m_threads.push_back(spawn_named("pellix-task", [this] {
            // A panicking task ends that task; the thread goes back to the others.
            while (!m_context.stopped()) {
                try {
                    // A throw does not stop the context, so run() can be entered again without a
                    // restart.
                    m_context.run();
                } catch (const Panic&) {
                }
            }
        }));
    }
    for (std::size_t i = 0; i < blocking_threads; ++i)
        m_threads.push_back(spawn_named("pellix-blocking", [this] { run_blocking(); }));
}

TaskRuntime::~TaskRuntime()
{
    {
        // Set under the lock, so a thread between its check and its wait cannot miss the stop.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_guard.reset();
    m_context.stop();
    for (std::thread& thread : m_threads)
        thread.join();
}

void TaskRuntime::spawn(std::function<void()> task) { asio::post(m_context, std::move(task)); }

void TaskRuntime::after(std::chrono::milliseconds delay, std::function<void()> task)
{
    auto timer = std::make_shared<asio::steady_timer>(m_context, delay);
    // The handler holds the timer, since destroying it when after() returns would cancel the wait.
    timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
        if (!error)
            task();
    });
}

void TaskRuntime::spawn_blocking(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_blocking.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void TaskRuntime::run_blocking()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_blocking.empty(); });
            if (m_stopping)
                return;
            work = std::move(m_blocking.front());
            m_blocking.pop_front();
        }
        try {
            work();
        } catch (const Panic&) {
        }
    }
}

} // namespace pellix_desktop_lib::shell
