#pragma once

// What the forwarding tests share: recorder statuses made in one line, and the journal every
// participant notes into, so that its order is the order things happened.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/domain/capture_request.hpp"

namespace pellix_desktop_lib::events {

inline pellix_core::domain::capture::RecorderStatus status_of(
    pellix_core::domain::capture::RecorderState state, std::uint32_t elapsed_ms = 0)
{
    pellix_core::domain::capture::RecorderStatus status;
    status.state = state;
    status.elapsed_ms = elapsed_ms;
    return status;
}

class Journal {
public:
    void note(std::string line)
    {
        std::lock_guard locked(m_mutex);
        m_lines.push_back(std::move(line));
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard locked(m_mutex);
        return m_lines;
    }
    // The lines starting with `prefix`.
    std::size_t count(std::string_view prefix) const
    {
        const auto all = lines();
        return static_cast<std::size_t>(
            std::ranges::count_if(all, [&](const std::string& line) { return line.starts_with(prefix); }));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines; // guarded by m_mutex
};

} // namespace pellix_desktop_lib::events
