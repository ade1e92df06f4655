#include "shell/log_sinks.hpp"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

namespace pellix_desktop_lib::shell {

DescriptorSink::DescriptorSink(int descriptor, Colour colour, LogClock clock)
    : m_descriptor(descriptor)
    , m_colour(colour)
    , m_clock(std::move(clock))
{
}

void DescriptorSink::write(const pellix_core::log::Record& record)
{
    const std::string line = format_log_line(m_clock(), record, m_colour);
    std::lock_guard lock(m_mutex);
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(m_descriptor, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A full disk or a closed descriptor loses the line; logging must never stop the caller.
        if (written <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

Colour standard_error_colour()
{
    const char* no_colour = std::getenv("NO_COLOR");
    return no_colour != nullptr && no_colour[0] != '\0' ? Colour::Off : Colour::Ansi;
}

} // namespace pellix_desktop_lib::shell
