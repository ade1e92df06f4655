/*
 * Finds out within a time bound whether an audio server answers and whether it has a default
 * source. Each failure becomes a `ServerAnswer` value, so callers get no error to handle.
 */
#include "pellix_platform/pulse/server_probe.hpp"

#include "pellix_platform/pulse/connection.hpp"
#include "pellix_platform/pulse/server_info.hpp"

namespace pellix_platform::pulse {

ServerAnswer probe_audio_server(std::chrono::milliseconds bound)
{
    // Taken before connecting, so that time spent there is also taken off the query that follows.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto connection = Connection::connect("Pellix", bound);
    if (!connection) {
        return connection.error().kind() == pellix_core::ErrorKind::PermissionDenied ? ServerAnswer::Refused
                                                                                      : ServerAnswer::Unreachable;
    }
    const auto info = server_info(**connection, deadline);
    if (!info)
        return ServerAnswer::Unreachable;
    return info->default_source.empty() ? ServerAnswer::NoDefaultSource : ServerAnswer::HasDefaultSource;
}

} // namespace pellix_platform::pulse
