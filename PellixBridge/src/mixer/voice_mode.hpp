#pragma once

// Polishes a spoken microphone track at 48 kHz: an 80 Hz high-pass against rumble, a +3 dB lift
// at 3.5 kHz for presence, a compressor (−26 dBFS, ratio 3, +6 dB make-up) on a 5 ms / 120 ms
// level follower, and a soft clipper above 0.9. Mono 32-bit floats; the state carries over from
// call to call, so a track fed in blocks gives exactly what one call on all of it gives.

#include <span>
#include <vector>

namespace pellix_bridge::mixer {

// A second-order section in transposed direct form II, a0 normalised to 1.
struct Biquad {
    float b0 = 0;
    float b1 = 0;
    float b2 = 0;
    float a1 = 0;
    float a2 = 0;
    float z1 = 0;
    float z2 = 0;

    float process(float x);
    void reset();
};

class VoiceMode {
public:
    // A sample that is not finite counts as 0.
    std::vector<float> process(std::span<const float> samples);

    // The compressor's gain for a follower level (linear); the make-up alone at −26 dBFS and below.
    static float gain_for_envelope(float envelope);
    // Passes magnitudes up to 0.9 unchanged and bends the rest towards, never onto, ±1.
    static float soft_clip(float sample);

private:
    float process_sample(float x);

    // The literal coefficients, not recomputed from their design formulas: a recomputed filter
    // differs in the sixth decimal and would not give the same output.
    Biquad m_high_pass{0.99262142f, -1.98524284f, 0.99262142f, -1.98518848f, 0.98529732f};
    Biquad m_presence{1.06471860f, -1.51234400f, 0.62152284f, -1.51234400f, 0.68624145f};
    float m_envelope = 0;
};

} // namespace pellix_bridge::mixer
