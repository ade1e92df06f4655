/*
 * Converts microphone levels to the JSON text of the levels file and back. The writer turns a
 * value that is not finite into null, while the reader refuses a text holding null, so only finite
 * levels survive the round trip. The reader gives either the whole list or nothing; an empty array
 * is a valid, empty list and not a failure.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_render/service/mic_levels_file.hpp"

namespace pellix_render::service {
namespace {

TEST(MicLevelsFile, IsACompactArrayOfShortestFloatTexts)
{
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        std::string name;
        std::vector<float> levels;
        std::string text;
    };
    const Case cases[] = {
        {"empty", {}, "[]"},
        {"whole numbers keep .0", {-61.2F, -58.0F, -120.0F, 0.0F}, "[-61.2,-58.0,-120.0,0.0]"},
        // As 32-bit floats, not the longer digits of the doubles they widen to.
        {"float digits", {-9.03F, 0.1F}, "[-9.03,0.1]"},
        {"not finite is null", {std::nanf(""), infinity, -1.5F}, "[null,null,-1.5]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mic_levels_text(c.levels), c.text);
    }
}

TEST(MicLevelsFile, ReadsBackTheSameFloats)
{
    // Spans tiny to nearly the largest float, so the short texts must still name the exact value.
    // NaN has no place here: it is written as null and never equals itself.
    const std::vector<float> levels{-61.2F, -9.03F, 0.1F, -120.0F, 1e-7F, -0.0F, 3.4e38F};
    EXPECT_EQ(read_mic_levels_text(mic_levels_text(levels)), levels);
}

TEST(MicLevelsFile, ReadsOnlyAnArrayOfNumbers)
{
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::vector<float>> levels;
    };
    // One bad element spoils the whole text, with no partial list. 1e39 is valid JSON but exceeds
    // the largest float, about 3.4e38, and is refused rather than read as infinity.
    const Case cases[] = {
        {"empty array", "[]", std::vector<float>{}},
        {"white space", " \n[ -61.2 ,\t-58 ]\n", std::vector<float>{-61.2F, -58.0F}},
        {"integers", "[-120,0,3]", std::vector<float>{-120.0F, 0.0F, 3.0F}},
        // Unreadable, so measured again.
        {"null", "null", std::nullopt},
        {"a null element", "[-61.2,null]", std::nullopt},
        {"cut short", "[-61.2,-58.", std::nullopt},
        {"empty file", "", std::nullopt},
        {"text after the array", "[-61.2] x", std::nullopt},
        {"an object", R"({"levels":[]})", std::nullopt},
        {"a text element", R"(["-61.2"])", std::nullopt},
        {"beyond a float", "[1e39]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_mic_levels_text(c.text), c.levels);
    }
}

} // namespace
} // namespace pellix_render::service
