#pragma once

// Feeding a writer no faster than its encoder thread takes the samples, so that a test about what
// is written does not depend on how busy the machine is.

#include <chrono>
#include <cstdint>
#include <thread>

#include "pellix_encoder/writer/movie_writer.hpp"

namespace pellix_testing {

// Waits (at most ten seconds) until the encoder thread has dealt with `count` samples of the kind.
inline void wait_until_handled(const pellix_encoder::writer::MovieWriter& writer, pellix_encoder::writer::TrackKind kind, std::uint64_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const pellix_encoder::writer::TrackCounts counts = writer.counts(kind);
        if (counts.appended + counts.dropped >= count || std::chrono::steady_clock::now() > deadline)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace pellix_testing
