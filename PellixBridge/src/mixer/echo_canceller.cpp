/*
 * Predicts the echo of the reference in the microphone with an adaptive filter held as spectra,
 * and subtracts it. process queues both signals and hands whole blocks to process_block, which
 * files the reference spectrum in the history, subtracts the filtered prediction and may let adapt
 * correct the filter from what is left; flush pads the remainder to a last block. Filter, history
 * and smoothed power carry over between blocks, so audio must arrive in time order.
 * estimate_echo_delay stands apart: it correlates two whole signals to find how far to shift the
 * reference beforehand.
 */
#include "mixer/echo_canceller.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace pellix_bridge::mixer {

namespace {

constexpr float step_size = 0.5f;
// The filter learns while the microphone peak is at most 0.6 of the loudest recent reference peak:
// with a reference at 0.5, a microphone above 0.3 pauses it.
constexpr float double_talk_ratio = 0.6f;
constexpr float far_end_activity = 0.001f;
// Keeps the step finite where a bin has no power: at zero power it is 0.5 / 1.024, about 0.49.
constexpr float regularisation = 1.024f;
constexpr float inverse_scale = 1.0f / 1024.0f;

float finite_or_zero(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

float peak_magnitude(std::span<const float> samples)
{
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// Complex products written out, so that no library path for infinities slows the inner loops.
Complex multiply(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

} // namespace

EchoCanceller::EchoCanceller(std::size_t partitions, const ComplexTransform& forward, const ComplexTransform& inverse)
    : m_partitions(partitions)
    , m_forward(&forward)
    , m_inverse(&inverse)
    , m_filter(partitions * transform)
    , m_history(partitions * transform)
    , m_power(transform)
    , m_previous_reference(block)
    , m_reference_peaks(partitions)
    , m_frame(transform)
    , m_spectrum(transform)
{
}

pellix_core::Result<EchoCanceller> EchoCanceller::create(std::size_t partitions)
{
    if (partitions == 0)
        return std::unexpected(pellix_core::CoreError::invalid_input("an echo canceller needs at least one partition"));
    return EchoCanceller(partitions, ComplexTransform::shared_1024(Direction::Forward),
        ComplexTransform::shared_1024(Direction::Inverse));
}

std::vector<float> EchoCanceller::process(std::span<const float> microphone, std::span<const float> reference)
{
    for (float sample : microphone)
        m_pending_microphone.push_back(finite_or_zero(sample));
    // The reference queue grows by the microphone's length, with surplus reference samples
    // dropped, so both queues stay equally long and aligned. From empty queues, 700 samples make
    // one block and 188 wait for the next call.
    for (std::size_t i = 0; i < microphone.size(); ++i)
        m_pending_reference.push_back(i < reference.size() ? finite_or_zero(reference[i]) : 0.0f);

    std::size_t blocks = std::min(m_pending_microphone.size(), m_pending_reference.size()) / block;
    std::vector<float> result(blocks * block);
    for (std::size_t b = 0; b < blocks; ++b) {
        auto start = b * block;
        process_block(std::span(m_pending_microphone).subspan(start, block),
            std::span(m_pending_reference).subspan(start, block), std::span(result).subspan(start, block));
    }
    m_pending_microphone.erase(m_pending_microphone.begin(), m_pending_microphone.begin() + static_cast<std::ptrdiff_t>(blocks * block));
    m_pending_reference.erase(m_pending_reference.begin(), m_pending_reference.begin() + static_cast<std::ptrdiff_t>(blocks * block));
    return result;
}

std::vector<float> EchoCanceller::flush()
{
    if (m_pending_microphone.empty())
        return {};
    std::size_t count = m_pending_microphone.size();
    std::vector<float> microphone(block, 0.0f);
    std::vector<float> reference(block, 0.0f);
    std::copy(m_pending_microphone.begin(), m_pending_microphone.end(), microphone.begin());
    std::copy_n(m_pending_reference.begin(), std::min(m_pending_reference.size(), block), reference.begin());
    m_pending_microphone.clear();
    m_pending_reference.clear();
    std::vector<float> out(block);
    process_block(microphone, reference, out);
    out.resize(count);
    return out;
}

void EchoCanceller::process_block(std::span<const float> microphone, std::span<const float> reference, std::span<float> out)
{
    // The newest reference frame's spectrum becomes row 0 of the history.
    for (std::size_t j = 0; j < block; ++j) {
        // The previous 512 reference samples go before the new 512: circular convolution wraps
        // into the first half of the result, so the second half is the part to use.
        m_frame[j] = {m_previous_reference[j], 0.0f};
        m_frame[block + j] = {reference[j], 0.0f};
    }
    std::copy(reference.begin(), reference.end(), m_previous_reference.begin());
    // Each spectrum moves one row down and the oldest drops out. The ranges overlap, so the copy
    // must run from the back.
    std::copy_backward(m_history.begin(), m_history.end() - static_cast<std::ptrdiff_t>(transform), m_history.end());
    m_forward->run(m_frame, std::span(m_history).first(transform));

    std::fill(m_spectrum.begin(), m_spectrum.end(), Complex{});
    // Partition p meets the reference from p blocks ago, so it covers echo delays from p × 512
    // samples up; partition 2 starts at 1024.
    for (std::size_t p = 0; p < m_partitions; ++p) {
        const Complex* w = m_filter.data() + p * transform;
        const Complex* x = m_history.data() + p * transform;
        for (std::size_t k = 0; k < transform; ++k)
            m_spectrum[k] += multiply(w[k], x[k]);
    }
    m_inverse->run(m_spectrum, m_frame);

    std::vector<float> error(block);
    for (std::size_t j = 0; j < block; ++j)
        error[j] = microphone[j] - m_frame[block + j].real() * inverse_scale;

    std::copy_backward(m_reference_peaks.begin(), m_reference_peaks.end() - 1, m_reference_peaks.end());
    m_reference_peaks[0] = peak_magnitude(reference);
    float far_peak = *std::max_element(m_reference_peaks.begin(), m_reference_peaks.end());
    float microphone_peak = peak_magnitude(microphone);
    // Learning comes after the subtraction, so a correction counts from the next block. The peak
    // spans as many blocks as the filter because an echo can arrive blocks after its sound.
    if (far_peak > far_end_activity && double_talk_ratio * far_peak >= microphone_peak)
        adapt(error);

    // Inputs are finite, so only a filter driven past the float range turns the output bad; it
    // starts again rather than spoiling the rest of the track.
    bool finite = std::all_of(error.begin(), error.end(), [](float sample) { return std::isfinite(sample); });
    // A bad output block is replaced by the untouched microphone; if just the filter is bad, the
    // output already computed is finite and is kept.
    if (!finite || !filter_is_finite()) {
        reset_filter();
        if (!finite)
            std::copy(microphone.begin(), microphone.end(), error.begin());
    }
    std::copy(error.begin(), error.end(), out.begin());
}

void EchoCanceller::adapt(std::span<const float> error)
{
    for (std::size_t j = 0; j < block; ++j) {
        // Zeros in the first half match the half of the output frame that was discarded, so
        // wrapped samples do not steer the filter.
        m_frame[j] = {};
        m_frame[block + j] = {error[j], 0.0f};
    }
    m_forward->run(m_frame, m_spectrum);

    for (std::size_t k = 0; k < transform; ++k) {
        float sum = 0.0f;
        for (std::size_t p = 0; p < m_partitions; ++p) {
            Complex x = m_history[p * transform + k];
            sum += x.real() * x.real() + x.imag() * x.imag();
        }
        // All partitions learn from the same error, so the step is divided by their combined
        // power.
        m_power[k] = 0.7f * m_power[k] + 0.3f * sum;
    }
    for (std::size_t p = 0; p < m_partitions; ++p) {
        Complex* w = m_filter.data() + p * transform;
        const Complex* x = m_history.data() + p * transform;
        for (std::size_t k = 0; k < transform; ++k) {
            float step = step_size / (m_power[k] + regularisation);
            Complex e = m_spectrum[k];
            // Adds step × conj(x) × e, the normalised gradient for this bin.
            w[k] = {w[k].real() + step * (x[k].real() * e.real() + x[k].imag() * e.imag()),
                w[k].imag() + step * (x[k].real() * e.imag() - x[k].imag() * e.real())};
        }
    }
    constrain_partition(m_constrain_index);
    m_constrain_index = (m_constrain_index + 1) % m_partitions;
}

// Updates made per bin can give a partition a response of 1024 taps. Going back to time and
// clearing taps 512 to 1023 restores the 512 that overlap-save handles without wrapping. This
// overwrites m_frame, which adapt no longer needs by then.
void EchoCanceller::constrain_partition(std::size_t partition)
{
    auto row = std::span(m_filter).subspan(partition * transform, transform);
    m_inverse->run(row, m_frame);
    for (std::size_t j = 0; j < transform; ++j)
        m_frame[j] = {j < block ? m_frame[j].real() * inverse_scale : 0.0f, 0.0f};
    m_forward->run(m_frame, row);
}

bool EchoCanceller::filter_is_finite() const
{
    return std::all_of(m_filter.begin(), m_filter.end(),
        [](Complex w) { return std::isfinite(w.real()) && std::isfinite(w.imag()); });
}

// The power goes too, since an infinite or NaN value would stay in the running average for good.
void EchoCanceller::reset_filter()
{
    std::fill(m_filter.begin(), m_filter.end(), Complex{});
    std::fill(m_power.begin(), m_power.end(), 0.0f);
}

namespace {

std::vector<float> decimated_by_four(std::span<const float> samples)
{
    std::vector<float> out(samples.size() / 4);
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = 0.25f * (finite_or_zero(samples[4 * k]) + finite_or_zero(samples[4 * k + 1])
                             + finite_or_zero(samples[4 * k + 2]) + finite_or_zero(samples[4 * k + 3]));
    return out;
}

std::size_t power_of_two_at_least(std::size_t value)
{
    std::size_t result = 1;
    while (result < value)
        result *= 2;
    return result;
}

} // namespace

std::size_t estimate_echo_delay(std::span<const float> microphone, std::span<const float> reference, std::size_t max_lag)
{
    auto mic = decimated_by_four(microphone);
    auto ref = decimated_by_four(reference);
    std::size_t v = std::min(mic.size(), ref.size());
    if (v <= 4096)
        return 0;
    // At least twice the length leaves room for zeros, so lags in the two directions do not fold
    // onto each other: 5000 samples give 16,384.
    std::size_t g = power_of_two_at_least(2 * v);
    auto forward = ComplexTransform::create(g, Direction::Forward);
    auto inverse = ComplexTransform::create(g, Direction::Inverse);
    if (!forward || !inverse)
        return 0;

    std::vector<Complex> input(g);
    std::vector<Complex> a(g);
    std::vector<Complex> b(g);
    for (std::size_t i = 0; i < v; ++i)
        input[i] = {mic[i], 0.0f};
    forward->run(input, a);
    for (std::size_t i = 0; i < v; ++i)
        input[i] = {ref[i], 0.0f};
    forward->run(input, b);

    // The phase transform keeps only the phase of the cross spectrum, so the peak is sharp
    // whatever the voices' spectra.
    for (std::size_t k = 0; k < g; ++k) {
        Complex c = multiply(a[k], std::conj(b[k]));
        float magnitude = std::hypot(c.real(), c.imag());
        input[k] = c / std::max(magnitude, 1e-9f);
    }
    inverse->run(input, a);

    // Index i is the microphone's lag behind the reference in steps of four samples; lags the
    // other way appear near the end of the result.
    std::size_t last = std::min(g - 1, max_lag / 4);
    std::size_t best = 0;
    double sum = 0;
    for (std::size_t i = 0; i <= last; ++i) {
        sum += a[i].real();
        if (a[i].real() > a[best].real())
            best = i;
    }
    float peak = a[best].real();
    double mean = sum / static_cast<double>(last + 1);
    // Negated so that a NaN peak also ends in 0.
    if (!(peak > 0.0f && peak > 8.0 * mean))
        return 0;
    // A best of 1500 is a lag of 6000 samples and gives 3600 zeros; a lag of 2400 or less gives 0,
    // which also keeps the unsigned subtraction from wrapping.
    return 4 * best > 2400 ? 4 * best - 2400 : 0;
}

} // namespace pellix_bridge::mixer
