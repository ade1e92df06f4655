#pragma once

// A stream that records 48 kHz 32-bit float audio from one source, or only what one sink input
// plays. Its two functions run on the connection's event thread with libpulse's loop lock held:
// they must return quickly, must not throw, and must not call into the connection or its streams.
// The connection must outlive the stream.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"
#include "pellix_platform/pulse/connection.hpp"

namespace pellix_platform::pulse {

inline constexpr int record_rate = 48000;

struct RecordedChunk {
    // Interleaved frames, valid during the call only.
    std::span<const float> samples;
    int channels = 0;
    // CLOCK_MONOTONIC nanoseconds when the chunk was read.
    std::int64_t read_ns = 0;
    // How long before `read_ns` the chunk's first frame was recorded, as the server estimates it.
    std::int64_t latency_ns = 0;
    // How long all that waited to be read lasts, this chunk first: the least the chunk's first
    // frame can be old, whatever the estimate says.
    std::int64_t queued_ns = 0;
};

struct RecordSource {
    std::string source;
    // Only this sink input's sound; `source` must then be the monitor of the sink it plays into.
    std::optional<std::uint32_t> sink_input;
};

class RecordStream {
public:
    using ChunkFn = std::function<void(const RecordedChunk&)>;
    // Called at most once, when the stream ends by itself (its source went away, the server quit).
    using FailureFn = std::function<void(std::string)>;

    // Waits until the stream records or `deadline` passes. The stream stays on the source it
    // started on: when the source goes, the stream fails instead of recording another one.
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<RecordStream>> open(Connection& connection,
        const RecordSource& source, int channels, std::string_view stream_name, ChunkFn on_chunk, FailureFn on_failure,
        std::chrono::steady_clock::time_point deadline);

    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // Waits for a function of the stream that is running; after it returns none runs again.
    // Not on the event thread.
    void close();

    struct Impl;

private:
    explicit RecordStream(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

} // namespace pellix_platform::pulse
