#pragma once

// A mutex that remembers being left by a holder that stopped abnormally (an exception unwinding
// through the guard). Whatever that holder was changing may be half done, so every later attempt
// to take the mutex stops the process with "<name> poisoned" instead of going on with it.

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>

namespace pellix_core::sync {

class NamedMutex {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard();

    private:
        friend class NamedMutex;
        explicit Guard(NamedMutex& mutex);

        NamedMutex* m_mutex;
        int m_exceptions_at_entry;
    };

    // `name` must outlive the mutex (a literal, as every lock's name is).
    explicit constexpr NamedMutex(std::string_view name)
        : m_name(name)
    {
    }

    // Blocks until the mutex is free; stops the process when it was poisoned.
    Guard lock();

    // None when another holder has it now; stops the process when it was poisoned.
    std::optional<Guard> try_lock();

private:
    [[noreturn]] void stop_poisoned() const;
    Guard take_locked();

    std::string_view m_name;
    std::mutex m_mutex;
    std::atomic<bool> m_poisoned = false;
};

} // namespace pellix_core::sync
