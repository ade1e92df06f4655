/*
 * Gives the picture's state at a moment that may fall between two planned frames. The time is
 * turned into a frame position, whose whole part picks a frame and whose fraction weighs it
 * against the next. Continuous values are blended, while values with no midpoint come from the
 * nearer frame. Times before the start or past the end hold the first or last frame.
 */
#include "pellix_render/motion/sample_at.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pellix_render::motion {

namespace {

using pellix_core::domain::editor::FrameSample;
using pellix_core::domain::editor::PreviewPlan;

// Cut towards zero and held within 0..max; `v` is never NaN or negative here.
template <class Int>
Int saturating(double v)
{
    // Converting a double outside the integer's range is undefined, so the top is tested before
    // the cast. A 64-bit maximum rounds up to 2^64 as a double, which is why the test is >= and
    // not >.
    constexpr auto top = static_cast<double>(std::numeric_limits<Int>::max());
    return v >= top ? std::numeric_limits<Int>::max() : static_cast<Int>(v);
}

// This form (not a·(1 − f) + b·f) is the one the frames' own motion uses, so a blend at f = 0
// gives a frame's value bit for bit.
double blend(double a, double b, double f)
{
    return a + (b - a) * f;
}

} // namespace

FrameSample sample_at(const PreviewPlan& plan, double t_ms)
{
    const double t = std::isnan(t_ms) || t_ms < 0 ? 0.0 : t_ms;
    const auto asked = saturating<std::uint32_t>(t);
    if (plan.frames.empty()) {
        FrameSample neutral;
        neutral.t = asked;
        return neutral;
    }

    const std::size_t n = plan.frames.size();
    // An interval of zero counts as 1 ms, to keep the division defined.
    const double interval = plan.interval_ms == 0 ? 1.0 : static_cast<double>(plan.interval_ms);
    const double p = t / interval;
    // With a 20 ms interval, t = 50 gives p = 2.5: frames 2 and 3 at f = 0.5, and the nearer one
    // is frame 3.
    const std::size_t i = std::min(saturating<std::size_t>(p), n - 1);
    const std::size_t j = std::min(i + 1, n - 1);
    // Past the last frame p - i can exceed 1; both indexes are then n - 1, so the blend yields
    // that frame unchanged.
    const double f = std::clamp(p - static_cast<double>(i), 0.0, 1.0);
    const FrameSample& a = plan.frames[i];
    const FrameSample& b = plan.frames[j];
    const FrameSample& nearer = f < 0.5 ? a : b;

    FrameSample out;
    out.t = asked;
    out.zoom = blend(a.zoom, b.zoom, f);
    out.focus_x = blend(a.focus_x, b.focus_x, f);
    out.focus_y = blend(a.focus_y, b.focus_y, f);
    out.camera_scale = blend(a.camera_scale, b.camera_scale, f);
    out.camera_flip = blend(a.camera_flip, b.camera_flip, f);
    out.face_x = blend(a.face_x, b.face_x, f);
    out.face_y = blend(a.face_y, b.face_y, f);
    out.loupe = blend(a.loupe, b.loupe, f);
    out.loupe_x = blend(a.loupe_x, b.loupe_x, f);
    out.loupe_y = blend(a.loupe_y, b.loupe_y, f);
    out.ripples = nearer.ripples;
    out.keys = nearer.keys;

    if (a.cursor && b.cursor) {
        auto& c = out.cursor.emplace();
        c.x = blend(a.cursor->x, b.cursor->x, f);
        c.y = blend(a.cursor->y, b.cursor->y, f);
        c.scale = blend(a.cursor->scale, b.cursor->scale, f);
        c.opacity = blend(a.cursor->opacity, b.cursor->opacity, f);
        c.kind = nearer.cursor->kind;
    } else if (a.cursor && f < 0.5) {
        // A cursor in just one of the two frames has nothing to blend with, so it shows unchanged
        // for the half of the interval next to its frame.
        out.cursor = a.cursor;
    } else if (b.cursor && f >= 0.5) {
        out.cursor = b.cursor;
    }
    return out;
}

} // namespace pellix_render::motion
