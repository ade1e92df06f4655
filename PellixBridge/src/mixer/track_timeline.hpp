#pragma once

// One recorded track laid out on the export's timeline: for each kept segment, in order, the
// source frames [startMs × 48, endMs × 48) (silence where the track has none) played at the
// segment's speed, so that the segment lasts round(length / speed) frames whatever part of it the
// track covers. Speeds other than exactly 1 are stretched with the pitch kept (Rubber Band's
// faster engine); speeds of 0.01 or less (zero and negative ones included) count as 0.01. Every
// sample is scaled by the track's gain.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mixer/audio_source.hpp"
#include "mixer/mic_slots.hpp"
#include "mixer/source_cursor.hpp"

namespace RubberBand {
class RubberBandStretcher;
}

namespace pellix_bridge::mixer {

struct MixSegment {
    // Source time in milliseconds (whole ones in a job; others are rounded to the nearest frame).
    double start_ms = 0;
    double end_ms = 0;
    double speed = 1;
};

struct PlannedSegment {
    std::int64_t start_frame = 0;
    // Source frames; 0 for a segment that ends before it starts.
    std::int64_t length = 0;
    double factor = 1;
    std::uint64_t output_frames = 0;

    friend bool operator==(const PlannedSegment&, const PlannedSegment&) = default;
};

// Where each segment comes from and how long it lasts on the output timeline.
std::vector<PlannedSegment> plan_segments(std::span<const MixSegment> segments);

class TrackTimeline final : public AudioSource {
public:
    [[nodiscard]] static pellix_core::Result<TrackTimeline> open(
        const TrackFile& track, std::span<const MixSegment> segments, float gain);

    TrackTimeline(TrackTimeline&&) noexcept;
    TrackTimeline& operator=(TrackTimeline&&) noexcept;
    ~TrackTimeline() override;

    std::uint64_t frames() const override { return m_frames; }
    [[nodiscard]] pellix_core::Result<std::size_t> read(std::span<float> interleaved) override;

private:
    TrackTimeline(SourceCursor cursor, std::vector<PlannedSegment> plan, float gain);

    [[nodiscard]] pellix_core::Result<void> produce(std::span<float> interleaved);
    [[nodiscard]] pellix_core::Result<void> produce_plain(std::span<float> interleaved);
    [[nodiscard]] pellix_core::Result<void> produce_stretched(std::span<float> interleaved);
    [[nodiscard]] pellix_core::Result<void> feed_stretcher();
    void take_stretched();
    void start_segment();

    SourceCursor m_cursor;
    std::vector<PlannedSegment> m_plan;
    float m_gain = 1;
    std::uint64_t m_frames = 0;
    std::uint64_t m_position = 0;
    // The segment being played and how far into it: output frames given, source frames read.
    std::size_t m_segment = 0;
    std::uint64_t m_segment_output = 0;
    std::int64_t m_segment_input = 0;
    bool m_segment_started = false;
    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    double m_stretcher_ratio = 0;
    // Channels the stretcher works on: 1 for a mono track, whose second channel is its first.
    std::size_t m_stretch_channels = mix_channels;
    // Stretched frames not yet given (interleaved), and how many more to discard at the head.
    std::vector<float> m_stretched;
    std::size_t m_stretched_offset = 0;
    std::size_t m_discard = 0;
    // Blocks of silence fed after the segment's sound since the stretcher last gave something.
    int m_silent_feeds = 0;
    std::vector<float> m_interleaved_input;
    std::vector<float> m_planar[mix_channels];
};

} // namespace pellix_bridge::mixer
