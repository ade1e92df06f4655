#pragma once

// A mutex that remembers being left by a holder that stopped abnormally (an exception unwinding
// through the guard). Whatever that holder was changing may be half done, so every later attempt
// to take the mutex stops the process with "<name> poisoned" instead of going on with it.

#include <atomic>
#include <mutex>
#include <string_view>

namespace pellix_storage::library {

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

    explicit constexpr NamedMutex(std::string_view name)
        : m_name(name)
    {
    }

    // Blocks until the mutex is free; stops the process when it was poisoned.
    Guard lock();

private:
    [[noreturn]] void stop_poisoned() const;

    std::string_view m_name;
    std::mutex m_mutex;
    std::atomic<bool> m_poisoned = false;
};

} // namespace pellix_storage::library
