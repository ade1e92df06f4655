#pragma once

// The shell's store of application-wide values, one per type: the setup puts each in once and
// everything that holds the store finds it by its type for the life of the process.
//
// Threads: any member from any thread. Values are handed out as shared pointers to the one stored
// value; the store never replaces or drops one.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace pellix_desktop_lib::state {

class ManagedState {
public:
    // Stores `value` as the one value of its type. When one is stored already, `value` is
    // dropped, the first one kept, and the answer is false. `value` must not be null.
    template <class T>
    bool manage(std::shared_ptr<T> value)
    {
        std::lock_guard lock(m_mutex);
        return m_values.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The value of type T, or null before it is stored.
    template <class T>
    std::shared_ptr<T> try_state() const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_values.find(std::type_index(typeid(T)));
        if (found == m_values.end())
            return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_values; // guarded by m_mutex
};

} // namespace pellix_desktop_lib::state
