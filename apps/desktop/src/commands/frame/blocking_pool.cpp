#include "commands/frame/blocking_pool.hpp"

#include <exception>

#include <fmt/format.h>

#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::commands::frame {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib::commands";

// One submitted closure. The pool holds it through copies of one shared pointer; when the last
// copy goes without the closure having run, the pool dropped it, and the command hears so.
class PoolTask {
public:
    PoolTask(std::string command, std::function<void()> compute, std::function<void()> deliver,
        std::function<void(pellix_core::CoreError)> fail)
        : m_command(std::move(command))
        , m_compute(std::move(compute))
        , m_deliver(std::move(deliver))
        , m_fail(std::move(fail))
    {
    }
    PoolTask(const PoolTask&) = delete;
    PoolTask& operator=(const PoolTask&) = delete;

    ~PoolTask()
    {
        if (m_ran)
            return;
        try {
            m_fail(blocking_task_cancelled(m_command));
        } catch (const std::exception& failure) {
            pellix_core::log::error(log_target, "could not answer a cancelled task",
                {{"cmd", m_command}, {"err", failure.what()}});
        }
    }

    void run()
    {
        m_ran = true;
        // Only the work is guarded: a failure to answer is not the work's failure, and the
        // answer must not be given twice.
        try {
            m_compute();
        } catch (const std::exception& failure) {
            m_fail(blocking_task_failed(m_command, failure.what()));
            return;
        } catch (...) {
            // A panic lands here too; its crash entry holds its message.
            m_fail(blocking_task_failed(m_command, "an exception that is not a std::exception"));
            return;
        }
        m_deliver();
    }

private:
    std::string m_command;
    std::function<void()> m_compute;
    std::function<void()> m_deliver;
    std::function<void(pellix_core::CoreError)> m_fail;
    bool m_ran = false;
};

} // namespace

pellix_core::CoreError blocking_task_failed(std::string_view command, std::string_view what)
{
    return pellix_core::CoreError::platform(fmt::format("blocking task {} failed: {}", command, what));
}

pellix_core::CoreError blocking_task_cancelled(std::string_view command)
{
    return pellix_core::CoreError::platform(fmt::format("blocking task {} was cancelled", command));
}

namespace detail {

void start_blocking(const BlockingPool& pool, std::string command, std::function<void()> compute,
    std::function<void()> deliver, std::function<void(pellix_core::CoreError)> fail)
{
    auto task = std::make_shared<PoolTask>(std::move(command), std::move(compute), std::move(deliver), std::move(fail));
    pool.submit([task] { task->run(); });
}

} // namespace detail
} // namespace pellix_desktop_lib::commands::frame
