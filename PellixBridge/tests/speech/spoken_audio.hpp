#pragma once

// Speech made for the tests: espeak-ng says a text, sox turns it into what the recogniser takes
// (16 kHz mono, 16-bit). The voice is one PocketSphinx's US English model understands well.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::speech::testing {

inline constexpr const char* test_voice = "en-us+m1";

// Appends `text` spoken to `samples`; fails the test when espeak-ng or sox does.
inline void append_spoken(std::vector<std::int16_t>& samples, const std::string& text, const std::filesystem::path& folder)
{
    const std::filesystem::path voice = folder / "voice.wav";
    const std::filesystem::path raw = folder / "voice.raw";
    auto spoken = pellix_testing::run_program({"espeak-ng", "-v", test_voice, "-s", "150", "-w", voice.string(), text});
    ASSERT_EQ(spoken.exit_code, 0) << spoken.errors;
    auto converted = pellix_testing::run_program({"sox", voice.string(), "-t", "raw", "-r", "16000", "-c", "1", "-b", "16",
        "-e", "signed-integer", raw.string()});
    ASSERT_EQ(converted.exit_code, 0) << converted.errors;
    const std::string bytes = pellix_testing::file_content(raw);
    const std::size_t first = samples.size();
    samples.resize(first + bytes.size() / 2);
    std::memcpy(samples.data() + first, bytes.data(), (bytes.size() / 2) * 2);
}

inline void append_silence(std::vector<std::int16_t>& samples, double seconds)
{
    samples.resize(samples.size() + static_cast<std::size_t>(seconds * 16000));
}

} // namespace pellix_bridge::speech::testing
