#pragma once

// The two places the log goes: the log file, or standard error when the file cannot be opened.
// Each line is one write(2) under a lock, so lines of different threads never interleave.

#include <functional>
#include <mutex>

#include "pellix_core/log/log.hpp"
#include "pellix_core/time/utc_time.hpp"
#include "shell/log_line.hpp"

namespace pellix_desktop_lib::shell {

using LogClock = std::function<pellix_core::time::UtcTime()>;

class DescriptorSink final : public pellix_core::log::Sink {
public:
    // Borrows `descriptor`, which must outlive the sink (the process's log file or standard error).
    DescriptorSink(int descriptor, Colour colour, LogClock clock);

    void write(const pellix_core::log::Record& record) override;

private:
    std::mutex m_mutex; // one line at a time on m_descriptor
    int m_descriptor;
    Colour m_colour;
    LogClock m_clock;
};

// Coloured unless NO_COLOR is set to a non-empty value.
Colour standard_error_colour();

} // namespace pellix_desktop_lib::shell
