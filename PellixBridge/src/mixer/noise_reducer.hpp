#pragma once

// Removes steady background noise from a mono 48 kHz float track with libavfilter's afftdn,
// which tracks the noise as it goes, driven offline (abuffer → afftdn → abuffersink). The filter
// delays what it gives by a fixed number of samples; that delay is measured once per process with
// an impulse and taken back out (zeros pushed after the end, the head dropped), so the output is
// exactly as long as the input and not late against the picture.
//
// Threads: one reducer belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

// Pushes into the filter are at most this long.
inline constexpr std::size_t noise_push_frames = 4096;
// Pushes in a row without output after which the filter counts as stuck.
inline constexpr int noise_stalled_pushes = 8;

struct NoiseFilter {
    // A libavfilter audio filter and its options. afftdn tracks the noise (tn) and, in FFmpeg 5.1,
    // reaches a useful depth on steady noise only when it tracks the residual too (tr) and may
    // go 30 dB down (nr) from a floor guessed at −40 dB (nf); with its defaults it takes off
    // about 3 dB.
    std::string name = "afftdn";
    std::string arguments = "nr=30:nf=-40:tn=1:tr=1";
};

class NoiseReducer {
public:
    // Fails with "noise reduction is not available" when FFmpeg has no such filter, and with the
    // filter graph's error when it cannot be set up.
    [[nodiscard]] static pellix_core::Result<NoiseReducer> create(const NoiseFilter& filter = {});

    NoiseReducer(NoiseReducer&&) noexcept;
    NoiseReducer& operator=(NoiseReducer&&) noexcept;
    ~NoiseReducer();

    // Pushes the samples (not finite counts as 0) and gives the cleaned samples that are ready,
    // in order; none at first, while the filter fills. Fails with "voice isolation failed" when
    // the filter gave nothing for 8 pushes in a row.
    [[nodiscard]] pellix_core::Result<std::vector<float>> process(std::span<const float> samples);

    // The rest: afterwards exactly as many samples came out as went in.
    [[nodiscard]] pellix_core::Result<std::vector<float>> finish();

    // Samples the filter itself delays its output by (found once per process and filter).
    std::size_t latency() const { return m_latency; }

    // The filter chain between its two ends, known to the .cpp alone.
    struct Graph;

private:
    NoiseReducer(std::unique_ptr<Graph> graph, std::size_t latency);

    // Pushes at most noise_push_frames samples (none: the end) and appends what comes out.
    [[nodiscard]] pellix_core::Result<void> push(std::span<const float> samples, std::vector<float>& out);
    void deliver(std::span<const float> cleaned, std::vector<float>& out);

    std::unique_ptr<Graph> m_graph;
    std::size_t m_latency = 0;
    std::uint64_t m_samples_in = 0;
    std::uint64_t m_samples_out = 0;
    // Of the filter's output: samples dropped so far, up to m_latency.
    std::size_t m_dropped = 0;
    int m_pushes_without_output = 0;
};

} // namespace pellix_bridge::mixer
