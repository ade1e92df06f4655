#pragma once

// Samples as a capture source hands them over: pictures with a moving bar, and a continuous tone.
// The data of a sample stays valid until the source makes the next one.

#include <array>
#include <cstdint>
#include <vector>

#include "PellixBridge.h"

namespace pellix_testing {

// A media time in nanoseconds.
pellix_time nanoseconds(std::int64_t value);

class SyntheticFrames {
public:
    SyntheticFrames(int width, int height, int pixel_format);

    // Frame number `index`, presented at `pts`.
    const pellix_sample& frame(int index, pellix_time pts);

private:
    void paint(int index);

    int m_width;
    int m_height;
    int m_pixel_format;
    std::array<std::vector<std::uint8_t>, 3> m_planes;
    std::array<int, 3> m_strides{};
    pellix_sample m_sample{};
};

class SineSource {
public:
    SineSource(double frequency, int sample_rate, int channels, int sample_format, double amplitude);

    // The next `frames` frames of the tone, its phase continuing from the previous chunk.
    const pellix_sample& next(int frames, pellix_time pts);

    int sample_rate() const { return m_sample_rate; }

private:
    double m_frequency;
    int m_sample_rate;
    int m_channels;
    int m_sample_format;
    double m_amplitude;
    std::int64_t m_position = 0;
    std::vector<std::uint8_t> m_data;
    pellix_sample m_sample{};
};

} // namespace pellix_testing
