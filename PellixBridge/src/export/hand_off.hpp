#pragma once

// A bounded queue between two stages of the export's pipeline: the producer waits while it is
// full, the consumer while it is empty, so that a long export holds only a few frames at a time.
// close() ends it after what was pushed; abort() ends it at once for both sides.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace pellix_bridge::exporting {

template<typename T>
class HandOff {
public:
    explicit HandOff(std::size_t capacity)
        : m_capacity(capacity)
    {
    }

    // False once closed or aborted; the value is dropped then.
    bool push(T value)
    {
        std::unique_lock lock(m_mutex);
        m_not_full.wait(lock, [&] { return m_items.size() < m_capacity || m_closed; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(value));
        m_not_empty.notify_one();
        return true;
    }

    // None when closed and drained, or aborted.
    std::optional<T> pop()
    {
        std::unique_lock lock(m_mutex);
        m_not_empty.wait(lock, [&] { return !m_items.empty() || m_closed; });
        if (m_aborted || m_items.empty())
            return std::nullopt;
        T value = std::move(m_items.front());
        m_items.pop_front();
        m_not_full.notify_one();
        return value;
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_not_empty.notify_all();
        m_not_full.notify_all();
    }

    void abort()
    {
        std::deque<T> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            m_aborted = true;
            dropped.swap(m_items);
            m_not_empty.notify_all();
            m_not_full.notify_all();
        }
    }

private:
    std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_not_empty;
    std::condition_variable m_not_full;
    std::deque<T> m_items;
    bool m_closed = false;
    bool m_aborted = false;
};

} // namespace pellix_bridge::exporting
