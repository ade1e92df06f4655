/*
 * Produces test signals with outside programs, moves them into and out of track files, and
 * measures or sets their level. The speech and noise helpers let sox write headerless 32-bit
 * floats and load those into a vector; the track helpers go through MonoWriter and MonoReader.
 * Problems are recorded as test failures while the helper still returns a value.
 */
#pragma once

// Audio made for the microphone clean-up tests, as mono 48 kHz floats: speech said by espeak-ng,
// pink noise from sox, and tracks written where the stages read them.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/mono_reader.hpp"
#include "mixer/mono_writer.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::mixer::testing {

// Reads what sox wrote as raw 32-bit floats.
inline std::vector<float> raw_floats(const std::filesystem::path& file)
{
    const std::string bytes = pellix_testing::file_content(file);
    // The division drops trailing bytes that do not make a whole float. memcpy then copies without
    // needing the string's bytes to be aligned for floats.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Raw output has no header, so the format is spelled out and must match what raw_floats expects.
// sox applies these options to the file named after them, so the path comes last, and it resamples
// input of another rate.
inline std::vector<std::string> sox_raw_output(const std::filesystem::path& file)
{
    return {"-t", "raw", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", file.string()};
}

// `text` said by espeak-ng's `voice`; empty (and a failed test) when a tool fails.
inline std::vector<float> spoken(const std::string& text, const std::string& voice, const std::filesystem::path& folder)
{
    // The names are fixed, so each call overwrites the files of the one before in the same folder.
    const auto wave = folder / "spoken.wav";
    const auto raw = folder / "spoken.raw";
    auto said = pellix_testing::run_program({"espeak-ng", "-v", voice, "-s", "160", "-w", wave.string(), text});
    EXPECT_EQ(said.exit_code, 0) << said.errors;
    std::vector<std::string> convert{"sox", wave.string()};
    for (auto& argument : sox_raw_output(raw))
        convert.push_back(argument);
    auto converted = pellix_testing::run_program(convert);
    EXPECT_EQ(converted.exit_code, 0) << converted.errors;
    return raw_floats(raw);
}

// Steady pink noise of sox's `synth`, scaled by `volume`.
inline std::vector<float> pink_noise(double seconds, double volume, const std::filesystem::path& folder)
{
    const auto raw = folder / "pink.raw";
    std::vector<std::string> make{"sox", "-n"};
    for (auto& argument : sox_raw_output(raw))
        make.push_back(argument);
    // sox expects effects after the output file, so `synth` and `vol` are added last.
    for (auto argument : {std::string("synth"), std::to_string(seconds), std::string("pinknoise"), std::string("vol"),
             std::to_string(volume)})
        make.push_back(argument);
    auto made = pellix_testing::run_program(make);
    EXPECT_EQ(made.exit_code, 0) << made.errors;
    return raw_floats(raw);
}

inline TrackFile write_track(const std::filesystem::path& file, std::span<const float> samples)
{
    auto writer = MonoWriter::create(file);
    EXPECT_TRUE(writer) << writer.error().display();
    if (writer) {
        EXPECT_TRUE(writer->write(samples));
        // The track is finished before its path is returned, so callers can open it straight away.
        EXPECT_TRUE(writer->finish());
    }
    return {file, 0};
}

inline std::vector<float> read_track(const TrackFile& track)
{
    auto reader = MonoReader::open(track);
    EXPECT_TRUE(reader) << reader.error().display();
    if (!reader)
        return {};
    std::vector<float> all;
    // An empty block marks the end of the track. A read error fails the test and returns what was
    // read so far.
    while (true) {
        auto block = reader->read(48'000);
        EXPECT_TRUE(block) << block.error().display();
        if (!block || block->empty())
            return all;
        all.insert(all.end(), block->begin(), block->end());
    }
}

inline double energy(std::span<const float> samples)
{
    double sum = 0;
    // Squares and sums in double, as a float total would lose small samples over long tracks.
    for (float sample : samples)
        sum += double(sample) * sample;
    return sum;
}

// Mean square in dB: a constant 0.1 gives -20. The divisor is at least 1 for an empty span, and
// the added 1e-30 keeps the logarithm finite, so silence gives -300.
inline double rms_db(std::span<const float> samples)
{
    return 10 * std::log10(energy(samples) / double(std::max<std::size_t>(samples.size(), 1)) + 1e-30);
}

// `samples` scaled so that its peak is `peak`.
inline void scale_to_peak(std::vector<float>& samples, float peak)
{
    float highest = 0;
    for (float sample : samples)
        highest = std::max(highest, std::fabs(sample));
    // Silence has no peak to scale by and is left as it is, which avoids dividing by zero.
    if (highest > 0)
        for (float& sample : samples)
            sample *= peak / highest;
}

} // namespace pellix_bridge::mixer::testing
