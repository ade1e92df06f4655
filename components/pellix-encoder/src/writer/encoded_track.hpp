#pragma once

// One track of a movie being written: its encoder and the rules that keep its timestamps usable.
// Every track runs on its writer's encoder thread only.

#include <cstdint>
#include <optional>

#include "pellix_core/result.hpp"
#include "writer/muxer.hpp"
#include "writer/owned_sample.hpp"

namespace pellix_encoder::writer {

class EncodedTrack {
public:
    virtual ~EncodedTrack() = default;
    EncodedTrack(const EncodedTrack&) = delete;
    EncodedTrack& operator=(const EncodedTrack&) = delete;

    // Encodes the sample and writes what the encoder gives back. False when the sample's time
    // does not fit the track (before the start, not after the previous sample, at or after
    // `end_ns`); such a sample counts as dropped. An error means the movie cannot go on.
    [[nodiscard]] virtual pellix_core::Result<bool> write(
        const OwnedSample& sample, std::optional<std::int64_t> end_ns, Muxer& muxer) = 0;

    // Drains the encoder; the track then lasts until `end_ns`.
    [[nodiscard]] virtual pellix_core::Result<void> flush(std::int64_t end_ns, Muxer& muxer) = 0;

    // Samples `write` took before the end was known that turned out to lie past it and were left
    // out of the movie; the writer counts them as dropped rather than appended.
    [[nodiscard]] virtual std::uint64_t left_out_past_end() const { return 0; }

protected:
    EncodedTrack() = default;
};

} // namespace pellix_encoder::writer
