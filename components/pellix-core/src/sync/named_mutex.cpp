/*
 * Hands out a mutex through a scoped guard and aborts the process when the mutex is taken after an
 * exception has unwound through an earlier guard.
 */
#include "pellix_core/sync/named_mutex.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

namespace pellix_core::sync {

NamedMutex::Guard::Guard(NamedMutex& mutex)
    : m_mutex(&mutex)
    , m_exceptions_at_entry(std::uncaught_exceptions())
{
}

// The source is left with null, so its destructor does not unlock a second time.
NamedMutex::Guard::Guard(Guard&& other) noexcept
    : m_mutex(std::exchange(other.m_mutex, nullptr))
    , m_exceptions_at_entry(other.m_exceptions_at_entry)
{
}

NamedMutex::Guard::~Guard()
{
    if (m_mutex == nullptr)
        return;
    // Comparing with the count at entry lets a guard created during unwinding finish normally. The
    // flag is written before unlocking, so the mutex protects it.
    if (std::uncaught_exceptions() > m_exceptions_at_entry)
        m_mutex->m_poisoned = true;
    m_mutex->m_mutex.unlock();
}

NamedMutex::Guard NamedMutex::lock()
{
    m_mutex.lock();
    return take_locked();
}

std::optional<NamedMutex::Guard> NamedMutex::try_lock()
{
    if (!m_mutex.try_lock())
        return std::nullopt;
    return take_locked();
}

NamedMutex::Guard NamedMutex::take_locked()
{
    if (m_poisoned) {
        m_mutex.unlock();
        stop_poisoned();
    }
    return Guard(*this);
}

void NamedMutex::stop_poisoned() const
{
    std::fprintf(stderr, "%.*s poisoned\n", static_cast<int>(m_name.size()), m_name.data());
    std::abort();
}

} // namespace pellix_core::sync
