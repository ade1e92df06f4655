#pragma once

// Sound files for the mixer's tests, made by the ffmpeg command line from lavfi expressions, and
// readers of what a source gives.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/audio_source.hpp"
#include "pellix_testing/audio_movies.hpp"

namespace pellix_bridge::mixer::testing {

// A Matroska file of one 48 kHz 32-bit float track per expression (aevalsrc's "left|right" or
// one mono expression), each `seconds` long, so levels are exact.
inline void make_tracks(const std::filesystem::path& path, const std::vector<std::string>& expressions, double seconds,
    const std::vector<std::string>& extra_output_options = {})
{
    std::vector<std::string> arguments;
    for (const auto& expression : expressions) {
        arguments.insert(arguments.end(),
            {"-f", "lavfi", "-i", "aevalsrc=" + expression + ":s=48000:d=" + std::to_string(seconds)});
    }
    for (std::size_t i = 0; i < expressions.size(); ++i)
        arguments.insert(arguments.end(), {"-map", std::to_string(i) + ":a"});
    arguments.insert(arguments.end(), {"-c:a", "pcm_f32le"});
    arguments.insert(arguments.end(), extra_output_options.begin(), extra_output_options.end());
    arguments.push_back(path.string());
    const std::string failure = pellix_testing::run_ffmpeg(arguments);
    ASSERT_EQ(failure, "") << path;
}

// Everything the source gives, read in blocks of `block_frames`; empty after a failure.
inline std::vector<float> read_all(AudioSource& source, std::size_t block_frames = 4096)
{
    std::vector<float> all;
    std::vector<float> block(block_frames * mix_channels);
    for (;;) {
        const auto got = source.read(block);
        if (!got) {
            ADD_FAILURE() << got.error().display();
            return {};
        }
        if (*got == 0)
            return all;
        all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*got * mix_channels));
    }
}

// RMS of one channel over frames [first, last), in dBFS.
inline double channel_level_db(const std::vector<float>& interleaved, int channel, std::size_t first, std::size_t last)
{
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double v = interleaved[i * mix_channels + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return 10 * std::log10(sum / static_cast<double>(last - first));
}

inline float peak(const std::vector<float>& interleaved, std::size_t first, std::size_t last)
{
    float most = 0;
    for (std::size_t i = first * mix_channels; i < last * mix_channels; ++i)
        most = std::max(most, std::abs(interleaved[i]));
    return most;
}

} // namespace pellix_bridge::mixer::testing
