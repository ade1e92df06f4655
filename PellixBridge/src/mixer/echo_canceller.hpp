#pragma once

// Removes from a microphone track the far voice it picked up from the speakers, with the recorded
// system audio as the reference: a partitioned-block frequency-domain adaptive filter (overlap-save
// blocks of 512 samples, complex transforms of 1024 points, a normalised step, a double-talk guard
// and a gradient constraint on one partition per adapted block, in turn). Mono 32-bit floats at
// 48 kHz in and out; all arithmetic in 32-bit floats.
//
// Threads: one canceller belongs to one thread at a time; separate cancellers run on separate
// threads at once.

#include <cstddef>
#include <span>
#include <vector>

#include "mixer/fft.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

// Partitions the mixer uses: 8192 taps, about 171 ms at 48 kHz.
inline constexpr std::size_t echo_partitions = 16;

class EchoCanceller {
public:
    static constexpr std::size_t block = 512;
    static constexpr std::size_t transform = 1024;

    // Fewer than one partition is refused with invalid input.
    [[nodiscard]] static pellix_core::Result<EchoCanceller> create(std::size_t partitions);

    // Takes equally long runs of microphone and reference samples (a shorter reference counts as
    // padded with zeros) and returns the cleaned samples that are ready: a multiple of 512, maybe
    // none. Output sample i belongs to microphone sample i of everything passed so far. A sample
    // that is not finite counts as 0.
    std::vector<float> process(std::span<const float> microphone, std::span<const float> reference);

    // The cleaned remainder (fewer than 512 samples, maybe none); afterwards the output is exactly
    // as long as the microphone input.
    std::vector<float> flush();

private:
    EchoCanceller(std::size_t partitions, const ComplexTransform& forward, const ComplexTransform& inverse);

    void process_block(std::span<const float> microphone, std::span<const float> reference, std::span<float> out);
    void adapt(std::span<const float> error);
    void constrain_partition(std::size_t partition);
    void reset_filter();
    bool filter_is_finite() const;

    std::size_t m_partitions;
    const ComplexTransform* m_forward;
    const ComplexTransform* m_inverse;
    // Row p of m_filter and m_history at [p · 1024, (p + 1) · 1024): the filter spectrum of
    // partition p and the spectrum of the reference frame p blocks ago (row 0 the newest).
    std::vector<Complex> m_filter;
    std::vector<Complex> m_history;
    // Smoothed reference power per bin.
    std::vector<float> m_power;
    std::vector<float> m_previous_reference;
    // Peak magnitudes of the last `partitions` reference blocks, newest first.
    std::vector<float> m_reference_peaks;
    std::vector<float> m_pending_microphone;
    std::vector<float> m_pending_reference;
    std::size_t m_constrain_index = 0;
    // Scratch spectra and frames of one block, kept to avoid allocating per block.
    std::vector<Complex> m_frame;
    std::vector<Complex> m_spectrum;
};

// How many zeros to put before the reference so that it leads the echo in the microphone by 2400
// samples (50 ms), looking at lags up to `max_lag` samples; 0 when the signals are too short
// (16,387 samples or fewer), the echo leads the reference or no lag stands out.
std::size_t estimate_echo_delay(std::span<const float> microphone, std::span<const float> reference, std::size_t max_lag);

} // namespace pellix_bridge::mixer
