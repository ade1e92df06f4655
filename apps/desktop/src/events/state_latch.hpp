#pragma once

// A value that arrives once, later than the thread that needs it starts: the event forwarder is
// started before the application state exists and waits here for it, while the bus holds what
// is published meanwhile.
//
// Threads: any thread may wait; one thread hands the value over, once.

#include <condition_variable>
#include <memory>
#include <mutex>

namespace pellix_desktop_lib::events {

template <class T>
class StateLatch {
public:
    // A second value is dropped; the first stays.
    void release(std::shared_ptr<T> value)
    {
        {
            std::lock_guard locked(m_mutex);
            if (m_value)
                return;
            m_value = std::move(value);
        }
        m_arrived.notify_all();
    }

    std::shared_ptr<T> wait() const
    {
        std::unique_lock locked(m_mutex);
        m_arrived.wait(locked, [&] { return m_value != nullptr; });
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::shared_ptr<T> m_value; // guarded by m_mutex
};

} // namespace pellix_desktop_lib::events
