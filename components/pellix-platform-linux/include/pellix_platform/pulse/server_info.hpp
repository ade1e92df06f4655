#pragma once

// What the audio server says about its defaults and its sinks. Each call waits at most until
// `deadline` for the answer.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"
#include "pellix_platform/pulse/connection.hpp"

namespace pellix_platform::pulse {

struct ServerInfo {
    // Empty when the server has no default (no sink or no source at all).
    std::string default_sink;
    std::string default_source;
};

[[nodiscard]] pellix_core::Result<ServerInfo> server_info(
    Connection& connection, std::chrono::steady_clock::time_point deadline);

// The source that records what the sink plays; not found when there is no such sink.
[[nodiscard]] pellix_core::Result<std::string> monitor_source_of_sink(
    Connection& connection, std::string_view sink_name, std::chrono::steady_clock::time_point deadline);
[[nodiscard]] pellix_core::Result<std::string> monitor_source_of_sink(
    Connection& connection, std::uint32_t sink_index, std::chrono::steady_clock::time_point deadline);

// Whether the source records what a sink plays (an output's monitor) rather than an input; not
// found when there is no such source.
[[nodiscard]] pellix_core::Result<bool> source_is_monitor(
    Connection& connection, std::string_view source_name, std::chrono::steady_clock::time_point deadline);

} // namespace pellix_platform::pulse
