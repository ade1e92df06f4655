// Looking up the motion between the frames of a plan.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_render/motion/sample_at.hpp"

namespace pellix_render::motion {
namespace {

namespace editor = pellix_core::domain::editor;

// Each number is a simple function of `v`, so a blend of two frames equals the same formulas at
// the blended `v`: halfway between 0.2 and 0.6 is 0.4, which gives zoom 1.4, focus_y 0.8 and loupe
// 1.8. The key text carries `t`, which tells whose keys a sample took.
editor::FrameSample frame(std::uint32_t t, double v, std::optional<editor::CursorSample> cursor = std::nullopt)
{
    editor::FrameSample s;
    s.t = t;
    s.zoom = 1 + v;
    s.focus_x = v;
    s.focus_y = 2 * v;
    s.camera_scale = v;
    s.camera_flip = v;
    s.face_x = v;
    s.face_y = v;
    s.loupe = 1 + 2 * v;
    s.loupe_x = v;
    s.loupe_y = v;
    s.cursor = std::move(cursor);
    s.ripples = {{v, v, v}};
    s.keys = editor::KeySample{"key" + std::to_string(t), v};
    return s;
}

editor::CursorSample cursor(double v, std::string kind)
{
    // Filled by position. The third value, the scale, falls while the others rise, so a mix-up of
    // scale and position shows: at 0.4 the scale is 0.6.
    return {v, v, 1 - v, v, std::move(kind)};
}

// The default interval matches the tests' frames at 0 and 33; a plan with other frame times must
// pass its own.
editor::PreviewPlan plan_of(std::vector<editor::FrameSample> frames, std::uint32_t interval = 33)
{
    return {interval, std::move(frames)};
}

TEST(SampleAt, EmptyPlanGivesTheNeutralSampleAtAnyTime)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double t;
        std::uint32_t want_t;
    };
    // The asked time becomes a whole 32-bit number: NaN and anything below zero give 0, 16.9 is
    // cut to 16 rather than rounded, and what is too large stops at the 32-bit maximum.
    for (const Case& c :
        {Case{-5, 0}, {std::nan(""), 0}, {-inf, 0}, {16.9, 16}, {inf, 4'294'967'295u}, {1e300, 4'294'967'295u}}) {
        editor::FrameSample neutral;
        neutral.t = c.want_t;
        EXPECT_EQ(sample_at(editor::PreviewPlan{33, {}}, c.t), neutral) << c.t;
    }
}

TEST(SampleAt, HalfwayBlendsNumbersAndTakesTheRestFromTheLaterFrame)
{
    const auto plan = plan_of({frame(0, 0.2, cursor(0.2, "arrow")), frame(33, 0.6, cursor(0.6, "ibeam"))});
    // 16.5 / 33 is exactly 0.5, the first point at which the cursor kind, ripples and keys come
    // from the later frame.
    const auto s = sample_at(plan, 16.5);
    EXPECT_EQ(s.t, 16u);
    EXPECT_DOUBLE_EQ(s.zoom, 1.4);
    EXPECT_DOUBLE_EQ(s.focus_x, 0.4);
    EXPECT_DOUBLE_EQ(s.focus_y, 0.8);
    EXPECT_DOUBLE_EQ(s.camera_scale, 0.4);
    EXPECT_DOUBLE_EQ(s.loupe, 1.8);
    EXPECT_DOUBLE_EQ(s.loupe_y, 0.4);
    ASSERT_TRUE(s.cursor);
    EXPECT_DOUBLE_EQ(s.cursor->x, 0.4);
    EXPECT_DOUBLE_EQ(s.cursor->scale, 0.6);
    EXPECT_EQ(s.cursor->kind, "ibeam");
    EXPECT_EQ(s.ripples, plan.frames[1].ripples);
    EXPECT_EQ(s.keys, plan.frames[1].keys);

    // Just before halfway the earlier frame's discrete parts hold, and a blend at a frame's own
    // time is that frame exactly.
    const auto before = sample_at(plan, 16.4);
    EXPECT_EQ(before.cursor->kind, "arrow");
    EXPECT_EQ(before.keys, plan.frames[0].keys);
    EXPECT_EQ(sample_at(plan, 33), [&] {
        auto last = plan.frames[1];
        last.t = 33;
        return last;
    }());
}

TEST(SampleAt, PastTheEndAndWithOneFrameGivesThatFrameWithTheAskedTime)
{
    const auto two = plan_of({frame(0, 0.1), frame(33, 0.7, cursor(0.7, "pointer"))});
    const auto one = plan_of({frame(0, 0.3, cursor(0.3, "arrow"))});
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const editor::PreviewPlan* plan;
        double t;
        std::uint32_t want_t;
    };
    // Past the last frame nothing is extrapolated: at 50 the plan of two gives frame 33 with only
    // `t` changed. A single frame answers for every time here, with NaN and -1 reported as 0.
    for (const Case& c : {Case{&two, 50, 50}, {&two, 1e12, 4'294'967'295u}, {&two, inf, 4'294'967'295u}, {&one, 0, 0},
             {&one, 20, 20}, {&one, 9000, 9000}, {&one, std::nan(""), 0}, {&one, -1, 0}}) {
        auto want = c.plan->frames.back();
        want.t = c.want_t;
        EXPECT_EQ(sample_at(*c.plan, c.t), want) << c.t;
    }
}

TEST(SampleAt, CursorInOnlyOneFrameShowsOnlyOnThatFramesHalf)
{
    const auto later = plan_of({frame(0, 0), frame(33, 1, cursor(0.9, "ibeam"))});
    const auto earlier = plan_of({frame(0, 0, cursor(0.1, "arrow")), frame(33, 1)});
    struct Case {
        const editor::PreviewPlan* plan;
        double t;
        std::optional<editor::CursorSample> want;
    };
    // With a cursor on one side only there is nothing to blend, so it appears unchanged: at 32.9
    // it still has the values of 0.9. The switch is at half the interval, where 16.49 belongs to
    // the earlier frame and 16.5 to the later.
    for (const Case& c :
        {Case{&later, 0, std::nullopt}, {&later, 16.49, std::nullopt}, {&later, 16.5, cursor(0.9, "ibeam")},
            {&later, 32.9, cursor(0.9, "ibeam")}, {&earlier, 0, cursor(0.1, "arrow")},
            {&earlier, 16.49, cursor(0.1, "arrow")}, {&earlier, 16.5, std::nullopt}}) {
        EXPECT_EQ(sample_at(*c.plan, c.t).cursor, c.want) << c.t;
    }
}

TEST(SampleAt, ZeroIntervalCountsAsOneMillisecond)
{
    // With frames 1 ms apart, 1.5 lies halfway between frames 1 and 2: (1 + 0.5) / 2 = 0.75. Time
    // 7 is past the end and gives the last frame's 0.5.
    const auto plan = plan_of({frame(0, 0), frame(1, 1), frame(2, 0.5)}, 0);
    EXPECT_DOUBLE_EQ(sample_at(plan, 1.5).focus_x, 0.75);
    EXPECT_DOUBLE_EQ(sample_at(plan, 7).focus_x, 0.5);
}

} // namespace
} // namespace pellix_render::motion
