/*
 * Runs each sample through the two filters, feeds the magnitude of the result to a level follower,
 * and scales the filtered sample by the gain for the new level before soft clipping. The filter
 * delays and the follower carry over between samples, so samples must arrive in track order.
 */
#include "mixer/voice_mode.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_bridge::mixer {

namespace {

// exp(−1 / (0.005 s × 48000)) and exp(−1 / (0.120 s × 48000)).
constexpr float attack = 0.99584198f;
constexpr float release = 0.99982643f;
constexpr float threshold_db = -26.0f;
// 1/3 − 1 for a ratio of 3.
constexpr float slope = -0.6666666f;
constexpr float makeup_db = 6.0f;
// 10^(6/20).
constexpr float makeup_gain = 1.9952624f;
constexpr float clip_knee = 0.9f;
constexpr float clip_width = 0.1f;

} // namespace

float Biquad::process(float x)
{
    float y = b0 * x + z1;
    // Takes the old z2, so it must run before z2 is overwritten.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

void Biquad::reset()
{
    z1 = 0;
    z2 = 0;
}

float VoiceMode::gain_for_envelope(float envelope)
{
    // The floor of 1e-6 (−120 dB) keeps silence from reaching log10(0).
    float level = 20.0f * std::log10(std::max(envelope, 1e-6f));
    // An envelope of 1.0 is 0 dB, 26 above the threshold: 26 × −0.667 + 6 = −11.3 dB, a gain of
    // about 0.27.
    if (level > threshold_db)
        return std::pow(10.0f, ((level - threshold_db) * slope + makeup_db) / 20.0f);
    return makeup_gain;
}

float VoiceMode::soft_clip(float sample)
{
    float magnitude = std::fabs(sample);
    if (magnitude <= clip_knee)
        return sample;
    // 1.0 becomes 0.9 + 0.1 × tanh(1), about 0.976.
    return std::copysign(clip_knee + clip_width * std::tanh((magnitude - clip_knee) / clip_width), sample);
}

float VoiceMode::process_sample(float x)
{
    if (!std::isfinite(x))
        x = 0;
    float v = m_presence.process(m_high_pass.process(x));
    // Only samples near the float range's end can overflow the filters; they start again from
    // rest instead of silencing the rest of the track.
    if (!std::isfinite(v)) {
        m_high_pass.reset();
        m_presence.reset();
        m_envelope = 0;
        return 0;
    }
    float level = std::fabs(v);
    float coefficient = m_envelope < level ? attack : release;
    m_envelope = m_envelope * coefficient + level * (1.0f - coefficient);
    return soft_clip(v * gain_for_envelope(m_envelope));
}

std::vector<float> VoiceMode::process(std::span<const float> samples)
{
    std::vector<float> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [this](float x) { return process_sample(x); });
    return out;
}

} // namespace pellix_bridge::mixer
