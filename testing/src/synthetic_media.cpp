/*
 * Produces predictable video frames and audio for tests. The frame source allocates its planes
 * once for a size and pixel format, then repaints them for every frame; the sine source fills a
 * buffer with the next stretch of one continuous tone. Both wrap their buffer in a sample kept as
 * a member and return a reference to it, so the next call on the same source overwrites what the
 * previous one returned.
 */
#include "pellix_testing/synthetic_media.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "pellix_core/media/sample.hpp"

namespace pellix_testing {

pellix_time nanoseconds(std::int64_t value)
{
    return pellix_time{value, 1'000'000'000, 1};
}

SyntheticFrames::SyntheticFrames(int width, int height, int pixel_format)
    : m_width(width)
    , m_height(height)
    , m_pixel_format(pixel_format)
{
    // Rounded up so that an odd edge still has colour samples: a width of 5 gives 3, and an NV12
    // colour row is then 6 bytes long, one more than the brightness row.
    const int half_width = (width + 1) / 2;
    const int half_height = (height + 1) / 2;
    switch (pixel_format) {
    case PELLIX_PIX_BGRA:
        m_strides = {width * 4, 0, 0};
        m_planes[0].resize(static_cast<std::size_t>(width) * 4 * height);
        break;
    case PELLIX_PIX_NV12:
        m_strides = {width, half_width * 2, 0};
        m_planes[0].resize(static_cast<std::size_t>(width) * height);
        m_planes[1].resize(static_cast<std::size_t>(half_width) * 2 * half_height);
        break;
    // Any other format is laid out as three planes, with both colour planes at half width and half
    // height.
    default:
        m_strides = {width, half_width, half_width};
        m_planes[0].resize(static_cast<std::size_t>(width) * height);
        m_planes[1].resize(static_cast<std::size_t>(half_width) * half_height);
        m_planes[2].resize(static_cast<std::size_t>(half_width) * half_height);
        break;
    }
}

void SyntheticFrames::paint(int index)
{
    // A grey picture with a bright bar that moves a few pixels each frame.
    const int bar = (index * 8) % std::max(1, m_width - 32);
    const auto brightness = [bar](int x) -> std::uint8_t { return x >= bar && x < bar + 32 ? 235 : 64; };
    if (m_pixel_format == PELLIX_PIX_BGRA) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                std::uint8_t* pixel = &m_planes[0][static_cast<std::size_t>(y) * m_strides[0] + x * 4];
                pixel[0] = pixel[1] = pixel[2] = brightness(x);
                pixel[3] = 255;
            }
        return;
    }
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            m_planes[0][static_cast<std::size_t>(y) * m_strides[0] + x] = brightness(x);
    // 128 is neutral colour, which keeps the picture grey. For NV12 the third plane is empty and
    // the second fill does nothing.
    std::fill(m_planes[1].begin(), m_planes[1].end(), 128);
    std::fill(m_planes[2].begin(), m_planes[2].end(), 128);
}

const pellix_sample& SyntheticFrames::frame(int index, pellix_time pts)
{
    paint(index);
    pellix_core::media::VideoPicture picture{.width = m_width, .height = m_height, .pixel_format = m_pixel_format};
    for (std::size_t plane = 0; plane < 3; ++plane) {
        picture.planes[plane] = m_planes[plane].empty() ? nullptr : m_planes[plane].data();
        picture.strides[plane] = m_strides[plane];
    }
    m_sample = pellix_core::media::video_sample(pts, picture);
    return m_sample;
}

SineSource::SineSource(double frequency, int sample_rate, int channels, int sample_format, double amplitude)
    : m_frequency(frequency)
    , m_sample_rate(sample_rate)
    , m_channels(channels)
    , m_sample_format(sample_format)
    , m_amplitude(amplitude)
{
}

const pellix_sample& SineSource::next(int frames, pellix_time pts)
{
    const std::size_t width = m_sample_format == PELLIX_SAMPLE_S16 ? 2 : 4;
    m_data.resize(static_cast<std::size_t>(frames) * m_channels * width);
    for (int frame = 0; frame < frames; ++frame) {
        // The phase counts from the first frame ever produced, so consecutive calls join without a
        // jump whatever their sizes; pts has no influence on it. At 1000 Hz and a rate of 48000,
        // frame 12 is a quarter turn and has the full amplitude.
        const double phase =
            2.0 * std::numbers::pi * m_frequency * static_cast<double>(m_position + frame) / m_sample_rate;
        const double value = m_amplitude * std::sin(phase);
        for (int channel = 0; channel < m_channels; ++channel) {
            std::uint8_t* target = &m_data[(static_cast<std::size_t>(frame) * m_channels + channel) * width];
            if (m_sample_format == PELLIX_SAMPLE_S16) {
                // An amplitude of 0.5 peaks at 16383.5, rounded to 16384. Amplitudes above 1 would
                // leave the 16-bit range.
                const auto sample = static_cast<std::int16_t>(std::lround(value * 32767.0));
                std::memcpy(target, &sample, sizeof sample);
            } else {
                const auto sample = static_cast<float>(value);
                std::memcpy(target, &sample, sizeof sample);
            }
        }
    }
    m_position += frames;

    m_sample = pellix_core::media::audio_sample(pts,
        {.sample_rate = m_sample_rate,
            .channels = m_channels,
            .sample_format = m_sample_format,
            .frame_count = frames,
            .data = m_data.data()});
    return m_sample;
}

} // namespace pellix_testing
