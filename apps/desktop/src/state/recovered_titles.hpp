#pragma once

// The titles of the recordings recovered at this start, behind "recovered lock", handed out once.

#include <string>
#include <vector>

#include "pellix_core/sync/named_mutex.hpp"

namespace pellix_desktop_lib::state {

class RecoveredTitles {
public:
    explicit RecoveredTitles(std::vector<std::string> titles)
        : m_titles(std::move(titles))
    {
    }

    // The titles in the order recovery found them, leaving none: a second call gives an empty list.
    std::vector<std::string> take();

private:
    pellix_core::sync::NamedMutex m_mutex{"recovered lock"};
    std::vector<std::string> m_titles; // guarded by m_mutex
};

} // namespace pellix_desktop_lib::state
