#pragma once

// The edited timeline: the kept segments joined, each at its speed. Every part of an export
// (frames, audio, click sounds, captions, music ducking) goes through the same segments, so a
// bad segment must be mended one way for all of them: a speed that is not finite or is 0.01 or
// less counts as 0.01 (the slowest the audio mixer plays), and a segment that does not end
// after it starts is left out. Sums of milliseconds are 64-bit.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pellix_core/domain/editor_project.hpp"

namespace pellix_export::job {

inline constexpr double slowest_speed = 0.01;

double effective_speed(double speed);

// The segments the export uses, in the given order, speeds made effective.
std::vector<pellix_core::domain::editor::ClipSegment> kept_segments(
    std::span<const pellix_core::domain::editor::ClipSegment> segments);

// Halves away from zero; below 0 (and NaN) gives 0; far beyond 2^63 saturates.
std::uint64_t round_ms(double value);

class EditTimeline {
public:
    explicit EditTimeline(std::span<const pellix_core::domain::editor::ClipSegment> segments);

    const std::vector<pellix_core::domain::editor::ClipSegment>& segments() const { return m_segments; }

    // The sum of each segment's rounded output length.
    std::uint64_t duration_ms() const { return m_duration_ms; }

    // The recording time shown at output time `u`: the last segment's end past the end, 0
    // without segments.
    std::uint32_t source_time_at(std::uint64_t u) const;

    // The output time (whole ms) of recording time `t`; none when `t` lies in a cut, before the
    // first segment or after the last.
    std::optional<double> output_time_of(std::uint32_t t) const;

private:
    std::vector<pellix_core::domain::editor::ClipSegment> m_segments;
    std::uint64_t m_duration_ms = 0;
};

} // namespace pellix_export::job
