#pragma once

// The typed events by payload type, filled while the application is built and only read after:
// readers share a lock held just long enough to copy a name out.

#include <optional>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::bridge {

class EventRegistry {
public:
    // Fails with "Another event with name {} is already registered!" for a name taken before,
    // and with InvalidInput for a name outside the shell's alphabet.
    [[nodiscard]] pellix_core::Result<void> add(std::type_index payload, std::string name);

    std::optional<std::string> name_of(std::type_index payload) const;

    // The names in the order they were added.
    std::vector<std::string> names() const;

private:
    struct Entry {
        std::type_index payload;
        std::string name;
    };
    mutable std::shared_mutex m_lock;
    std::vector<Entry> m_entries; // guarded by m_lock
};

// Adds the web interface's typed events in their order.
[[nodiscard]] pellix_core::Result<void> register_ui_events(EventRegistry& registry);

} // namespace pellix_desktop_lib::bridge
