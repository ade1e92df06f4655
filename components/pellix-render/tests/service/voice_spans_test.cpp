/*
 * Turns microphone levels, one for each 100 ms, into spans of speech. A threshold is taken from
 * the quieter levels of the recording itself; each window that reaches it opens a span of 1600 ms,
 * and spans that touch or overlap become one. Levels that are not finite are left out of the
 * threshold, yet NaN counts as speech when spans are made.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_render/service/voice_spans.hpp"

namespace pellix_render::service {
namespace {

// A floor of -70 would give -55, which is raised to -50, so `quiet` stays below the threshold and
// `loud` above it.
constexpr float quiet = -70.0F;
constexpr float loud = -20.0F;
const float not_a_number = std::numeric_limits<float>::quiet_NaN();

// `count` quiet levels with loud windows at `indexes`.
std::vector<float> quiet_with_loud(std::size_t count, std::vector<std::size_t> indexes)
{
    std::vector<float> levels(count, quiet);
    for (const std::size_t index : indexes)
        levels[index] = loud;
    return levels;
}

TEST(VoiceSpans, LoudWindowsHoldForSixteenHundredMillisecondsAndMerge)
{
    struct Case {
        std::string name;
        std::vector<float> levels;
        std::vector<VoiceSpan> spans;
    };
    // A run extends its span from its last window: 3, 4 and 5 give 300 to 500 + 1600 = 2100.
    // Window 19 gives an end of 3500 although twenty levels cover only 2000 ms. NaN fails every
    // comparison, so a plain "at least the threshold" check would take it for silence.
    const Case cases[] = {
        {"no levels", {}, {}},
        {"silence only", std::vector<float>(20, -120.0F), {}},
        {"one loud window", quiet_with_loud(20, {7}), {{700, 2300}}},
        // t = 1600 is not after the first span's end 1600: touching spans merge.
        {"windows 0 and 16 touch", quiet_with_loud(30, {0, 16}), {{0, 3200}}},
        {"windows 0 and 17 do not", quiet_with_loud(30, {0, 17}), {{0, 1600}, {1700, 3300}}},
        {"a run of loud windows", quiet_with_loud(30, {3, 4, 5}), {{300, 2100}}},
        {"the last window may end after the recording", quiet_with_loud(20, {19}), {{1900, 3500}}},
        {"a level that is no number is speech", {quiet, quiet, not_a_number, quiet}, {{200, 1800}}},
        // A floor of -40 puts the threshold at -25.
        {"at the threshold is speech", {-40.0F, -40.0F, -25.0F, -40.0F}, {{200, 1800}}},
        {"just below it is silence", {-40.0F, -40.0F, -25.1F, -40.0F}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(voice_spans(c.levels), c.spans);
    }
}

TEST(SpeechThreshold, IsTheTenthPercentilePlusFifteenAndNeverBelowMinusFifty)
{
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        std::string name;
        std::vector<float> levels;
        float threshold;
    };
    // The sorted level at index count / 10 is the floor. With ten levels that is -35, giving -20;
    // with nine it is -40, giving -25. Twenty levels of -120 would give -105 and are raised to
    // -50.
    const Case cases[] = {
        {"no levels", {}, -50.0F},
        {"no finite level", {not_a_number, infinity, -infinity}, -50.0F},
        {"one level", {-40.0F}, -25.0F},
        {"silence is held at -50", std::vector<float>(20, -120.0F), -50.0F},
        {"a noisy floor", std::vector<float>(20, -30.0F), -15.0F},
        // Ten levels: index 10 / 10 = 1, the second smallest.
        {"ten levels", {-20, -20, -40, -20, -35, -20, -20, -20, -20, -20}, -20.0F},
        // Nine levels: index 0, the smallest.
        {"nine levels", {-20, -20, -40, -20, -35, -20, -20, -20, -20}, -25.0F},
        {"what is not finite is left out", {not_a_number, -40.0F, infinity}, -25.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison works, since these whole numbers and their sums have exact float
        // values.
        EXPECT_EQ(speech_threshold(c.levels), c.threshold);
    }
}

} // namespace
} // namespace pellix_render::service
