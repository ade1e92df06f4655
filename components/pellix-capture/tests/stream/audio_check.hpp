#pragma once

// What a test keeps of the samples an audio stream delivers, and how it hears a tone in them.

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <numbers>
#include <vector>

#include "pellix_capture/stream/audio_stream.hpp"
#include "pellix_core/time/host_clock.hpp"

namespace pellix_capture::stream::testing {

struct Received {
    TrackKind kind;
    int sample_rate = 0;
    int channels = 0;
    int sample_format = -1;
    std::int64_t pts_ns = 0;
    // When the callback ran, on the host clock.
    std::int64_t arrived_ns = 0;
    std::vector<float> samples;
};

// Copies every sample it is given; safe to read from the test's thread meanwhile.
class SampleLog {
public:
    AudioSampleFn callback()
    {
        return [this](TrackKind kind, const pellix_sample& sample) { keep(kind, sample); };
    }

    // Waits until `seconds` of audio arrived; false after `bound`.
    bool wait_for_seconds(double seconds, std::chrono::milliseconds bound)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_frames >= seconds * audio_rate; });
    }

    std::vector<Received> received() const
    {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

    std::size_t count() const
    {
        const std::lock_guard lock(m_mutex);
        return m_received.size();
    }

private:
    void keep(TrackKind kind, const pellix_sample& sample)
    {
        Received r{kind, sample.sample_rate, sample.channels, sample.sample_format, sample.pts.value,
            pellix_core::time::host_time_ns(), {}};
        r.samples.resize(static_cast<std::size_t>(sample.frame_count) * static_cast<std::size_t>(sample.channels));
        std::memcpy(r.samples.data(), sample.audio_data, r.samples.size() * sizeof(float));
        const std::lock_guard lock(m_mutex);
        m_frames += sample.frame_count;
        m_received.push_back(std::move(r));
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Received> m_received;
    double m_frames = 0;
};

// The first channel of every sample after the first `skip_seconds`, one after another.
inline std::vector<float> first_channel(const std::vector<Received>& received, double skip_seconds)
{
    std::vector<float> out;
    std::size_t skip = static_cast<std::size_t>(skip_seconds * audio_rate);
    for (const Received& r : received) {
        for (std::size_t i = 0; i < r.samples.size(); i += static_cast<std::size_t>(r.channels)) {
            if (skip > 0)
                --skip;
            else
                out.push_back(r.samples[i]);
        }
    }
    return out;
}

// The power of one frequency in the signal (Goertzel), normalised by the signal's length.
inline double tone_power(const std::vector<float>& signal, double frequency)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / audio_rate);
    double previous = 0.0;
    double before = 0.0;
    for (const float value : signal) {
        const double current = value + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    const double power = previous * previous + before * before - coefficient * previous * before;
    return power / static_cast<double>(signal.size() * signal.size());
}

} // namespace pellix_capture::stream::testing
