#pragma once

// The streams that play into the audio server (sink inputs) and that record from it (source
// outputs), each with what its client says of itself. Each call waits at most until `deadline`.

#include <chrono>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

#include "pellix_core/result.hpp"
#include "pellix_platform/identity/app_identity.hpp"
#include "pellix_platform/pulse/connection.hpp"

namespace pellix_platform::pulse {

// The client's own account of itself, from the stream's properties (which include its client's).
struct StreamOwner {
    identity::AudioClientProperties properties;
    // application.process.id, when it is a positive number.
    std::optional<pid_t> process_id;
};

struct SinkInput {
    std::uint32_t index = 0;
    // None for a stream the server made itself (a loopback, say).
    std::optional<std::uint32_t> client;
    // The sink it plays into.
    std::uint32_t sink = 0;
    StreamOwner owner;
    bool corked = false;
};

struct SourceOutput {
    std::uint32_t index = 0;
    std::optional<std::uint32_t> client;
    std::uint32_t source = 0;
    StreamOwner owner;
    bool corked = false;
    // The source records what a sink plays, not a microphone.
    bool source_is_monitor = false;
    // The stream only measures levels (a volume meter), it does not record.
    bool peak_meter = false;
};

[[nodiscard]] pellix_core::Result<std::vector<SinkInput>> sink_inputs(
    Connection& connection, std::chrono::steady_clock::time_point deadline);

[[nodiscard]] pellix_core::Result<std::vector<SourceOutput>> source_outputs(
    Connection& connection, std::chrono::steady_clock::time_point deadline);

} // namespace pellix_platform::pulse
