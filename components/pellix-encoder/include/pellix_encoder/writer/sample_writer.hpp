#pragma once

// What the sample pipeline needs of a movie writer. The movie writer is the one real
// implementation; tests of the pipeline put a recording fake in its place.

#include <cstdint>

#include "PellixBridge.h"
#include "pellix_core/domain/track_kind.hpp"
#include "pellix_core/result.hpp"

namespace pellix_encoder::writer {

using pellix_core::domain::TrackKind;

// Which tracks received at least one sample, for the recording manifest.
struct WrittenTracks {
    bool screen = false;
    bool system_audio = false;
    bool microphone = false;

    friend bool operator==(const WrittenTracks&, const WrittenTracks&) = default;
};

// Not thread-safe: the owner serialises every call. All times are host-clock nanoseconds.
class SampleWriter {
public:
    virtual ~SampleWriter();

    // Begins writing, with the movie's timeline starting at `start_ns`. Called once, before the
    // first append.
    [[nodiscard]] virtual pellix_core::Result<void> start(std::int64_t start_ns) = 0;

    // Hands one sample to the track of `kind`, its times moved back by `offset_ns` (the paused
    // time before it). Never waits and never fails: what cannot be taken is counted as dropped.
    virtual void append(TrackKind kind, const pellix_sample& sample, std::int64_t offset_ns) = 0;

    // Ends the movie at `end_ns` and says which tracks got samples. Called at most once; the
    // writer takes nothing afterwards.
    [[nodiscard]] virtual pellix_core::Result<WrittenTracks> finish(std::int64_t end_ns) = 0;

protected:
    SampleWriter() = default;
    SampleWriter(const SampleWriter&) = default;
    SampleWriter& operator=(const SampleWriter&) = default;
};

} // namespace pellix_encoder::writer
