/*
 * Feeds hand-built samples to LevelMeter::add and compares levels() with expected decibels: one
 * value per full window of 1,600 samples, rounded to a tenth and never below -120. Each table row
 * gets a fresh meter, because a meter carries an unfinished window over from one add to the next.
 * The last test relies on that carrying by feeding the same signal whole and in uneven chunks.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/level_meter.hpp"

namespace pellix_bridge::media {
namespace {

std::vector<float> constant(std::size_t count, float value)
{
    return std::vector<float>(count, value);
}

TEST(LevelMeter, GivesOneRoundedLevelPerFullWindow)
{
    struct Case {
        std::string name;
        std::vector<float> samples;
        std::vector<double> levels;
    };
    // Two windows with opposite levels: averaging across the boundary would give neither -120 nor
    // 0.
    std::vector<float> silence_then_full = constant(1'600, 0.0F);
    silence_then_full.insert(silence_then_full.end(), 1'600, 1.0F);
    const Case cases[] = {
        {"nothing", {}, {}},
        // Just under 100 ms: the unfinished window is not reported.
        {"1599 samples", constant(1'599, 0.5F), {}},
        {"3200 samples", constant(3'200, 0.5F), {-6.0, -6.0}},
        {"3201 samples", constant(3'201, 0.5F), {-6.0, -6.0}},
        // 20 log10(0.5) = -6.0206.
        {"constant 0.5", constant(1'600, 0.5F), {-6.0}},
        {"full scale", constant(1'600, 1.0F), {0.0}},
        {"digital silence is the floor", constant(1'600, 0.0F), {-120.0}},
        {"below the floor", constant(1'600, 1e-9F), {-120.0}},
        {"windows are measured apart", silence_then_full, {-120.0, 0.0}},
        // 20 log10(0.1) = -20 exactly; 20 log10(0.00316) = -50.0046.
        {"a tenth", constant(1'600, 0.1F), {-20.0}},
        {"rounded to a tenth", constant(1'600, 0.00316F), {-50.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelMeter meter;
        meter.add(c.samples);
        // Fatal, so that the loop below can't index past a shorter result.
        ASSERT_EQ(meter.levels().size(), c.levels.size());
        for (std::size_t index = 0; index < c.levels.size(); ++index)
            EXPECT_DOUBLE_EQ(meter.levels()[index], c.levels[index]) << index;
    }
}

TEST(LevelMeter, FullScaleIsPositiveZero)
{
    // A level of -0.0 would be written as "-0.0".
    LevelMeter meter;
    meter.add(constant(1'600, 1.0F));
    ASSERT_EQ(meter.levels().size(), 1u);
    // The sign bit has to be read directly, since -0.0 and 0.0 compare equal and the table above
    // can't tell them apart.
    EXPECT_FALSE(std::signbit(meter.levels()[0]));
}

TEST(LevelMeter, AWindowSplitOverChunksMeasuresAsOne)
{
    std::vector<float> samples(4'000);
    for (std::size_t index = 0; index < samples.size(); ++index)
        samples[index] = static_cast<float>(0.3 * std::sin(static_cast<double>(index) * 0.05));
    LevelMeter whole;
    whole.add(samples);

    LevelMeter pieces;
    // The running totals are 1, 8, 1599, 3199, 3201 and 4000. Two chunks thus stop one sample
    // short of a window's end, and the next one crosses it; the last 800 samples fill no window.
    const std::size_t sizes[] = {1, 7, 1'591, 1'600, 2, 799};
    std::size_t at = 0;
    for (const std::size_t size : sizes) {
        pieces.add(std::span<const float>(samples).subspan(at, size));
        at += size;
    }
    ASSERT_EQ(at, samples.size());
    EXPECT_EQ(pieces.levels(), whole.levels());
    EXPECT_EQ(whole.levels().size(), 2u);
}

} // namespace
} // namespace pellix_bridge::media
