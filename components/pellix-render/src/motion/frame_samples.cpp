#include "pellix_render/motion/frame_samples.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <variant>

namespace pellix_render::motion {

namespace {

namespace editor = pellix_core::domain::editor;
using editor::Corner;
using editor::FrameSample;
using editor::PreviewPlan;

struct Vec {
    double x = 0;
    double y = 0;
};

struct Spring {
    double x = 0;
    double v = 0;
};

// The literal damping of each spring: 2·√k written out, so no library square root decides a bit.
constexpr double scale_k = 900, scale_c = 60;
constexpr double zoom_k = 60, zoom_c = 15.491933384829668;
constexpr double focus_k = 45, focus_c = 13.416407864998739;
constexpr double camera_k = 140, camera_c = 23.664319132398465;
constexpr double face_k = 25, face_c = 10;

constexpr double frame_seconds = 0.033;
constexpr double sub_step_seconds = 0.002;

// One frame in sub-steps of at most 2 ms. The remainder is counted down as written: 16 steps of
// 2 ms leave 0.000999999999999987 s for a 17th, and a plain 1 ms last step would differ in the
// last bits, enough to flip a rounded value now and then.
void step(Spring& s, double target, double k, double c)
{
    double rem = frame_seconds;
    while (rem > 0) {
        const double h = std::min(rem, sub_step_seconds);
        s.v = s.v + h * (k * (target - s.x) - c * s.v);
        s.x = s.x + h * s.v;
        rem -= h;
    }
}

double lerp(double a, double b, double f)
{
    return a + (b - a) * f;
}

// Four decimals, halves away from zero (std::round, never a printf conversion).
double round4(double v)
{
    return std::round(v * 10000) / 10000;
}

constexpr std::uint32_t idle_after_ms = 2'000;
constexpr double moved = 0.0001;
constexpr double opacity_per_frame = 0.132;
constexpr double pressed_scale = 0.82;
constexpr std::uint32_t loop_glide_ms = 800;
constexpr std::uint32_t ripple_ms = 450;
constexpr std::uint32_t switch_gap_ms = 1'200;
constexpr std::int64_t hiding_silence_ms = 3'000;
constexpr std::uint32_t key_shown_ms = 1'400;
constexpr double key_fade_in_ms = 100;
constexpr double key_fade_out_ms = 300;
constexpr double loupe_snap_below = 1.02;

// Events at or before `t`.
std::size_t events_until(std::span<const tracks::CursorEvent> events, std::uint32_t t)
{
    return static_cast<std::size_t>(std::upper_bound(events.begin(), events.end(), t,
                                        [](std::uint32_t v, const tracks::CursorEvent& e) { return v < e.t; }) -
        events.begin());
}

Vec raw_position(std::span<const tracks::CursorEvent> events, std::size_t i, std::uint32_t t)
{
    if (events.empty())
        return {0.5, 0.5};
    if (i == 0)
        return {events.front().x, events.front().y};
    if (i == events.size())
        return {events.back().x, events.back().y};
    const auto& a = events[i - 1];
    const auto& b = events[i];
    if (b.t <= a.t)
        return {a.x, a.y};
    const double f = static_cast<double>(t - a.t) / static_cast<double>(b.t - a.t);
    return {lerp(a.x, b.x, f), lerp(a.y, b.y, f)};
}

bool differs(const tracks::CursorEvent& a, const tracks::CursorEvent& b)
{
    return std::abs(b.x - a.x) > moved || std::abs(b.y - a.y) > moved || a.b != b.b;
}

bool is_left(Corner c)
{
    return c == Corner::TopLeft || c == Corner::BottomLeft;
}

bool is_top(Corner c)
{
    return c == Corner::TopLeft || c == Corner::TopRight;
}

bool in_zone(bool left, bool top, Vec c, double z)
{
    const bool in_x = left ? c.x < z : c.x > 1 - z;
    const bool in_y = top ? c.y < z : c.y > 1 - z;
    return in_x && in_y;
}

// The camera's visibility target: hidden only in a silence of 3 s or more between speech spans.
double visibility_target(std::span<const service::VoiceSpan> spans, std::uint32_t t)
{
    std::int64_t last_end = 0;
    std::int64_t next_start = std::numeric_limits<std::uint32_t>::max();
    bool next_found = false;
    for (const auto& span : spans) {
        if (span.start_ms <= t && t < span.end_ms)
            return 1;
        if (span.end_ms <= t)
            last_end = std::max<std::int64_t>(last_end, span.end_ms);
        if (span.start_ms > t && !next_found) {
            next_start = span.start_ms;
            next_found = true;
        }
    }
    return next_start - last_end >= hiding_silence_ms ? 0 : 1;
}

Vec face_target(std::span<const face::FacePoint> faces, std::uint32_t t_ms)
{
    const double t = t_ms;
    if (t <= faces.front().t)
        return {faces.front().x, faces.front().y};
    if (t >= faces.back().t)
        return {faces.back().x, faces.back().y};
    auto k = static_cast<std::size_t>(
        std::upper_bound(faces.begin(), faces.end(), t, [](double v, const face::FacePoint& p) { return v < p.t; }) -
        faces.begin());
    // Out-of-order values (a NaN time) must not lead past either end.
    k = std::clamp<std::size_t>(k, 1, faces.size() - 1);
    const auto& a = faces[k - 1];
    const auto& b = faces[k];
    const double f = (t - a.t) / std::max(b.t - a.t, 1.0);
    return {lerp(a.x, b.x, f), lerp(a.y, b.y, f)};
}

std::optional<editor::KeySample> key_sample(std::span<const tracks::KeyPress> presses, std::uint32_t t)
{
    const auto after = std::upper_bound(
        presses.begin(), presses.end(), t, [](std::uint32_t v, const tracks::KeyPress& p) { return v < p.t; });
    if (after == presses.begin())
        return std::nullopt;
    const auto& press = *(after - 1);
    const std::uint32_t d = t - press.t;
    if (d >= key_shown_ms)
        return std::nullopt;
    const double in = std::min(static_cast<double>(d) / key_fade_in_ms, 1.0);
    const double out = std::min(static_cast<double>(key_shown_ms - d) / key_fade_out_ms, 1.0);
    return editor::KeySample{press.k, round4(std::min(in, out))};
}

} // namespace

pellix_core::Result<void> check_preview_length(std::uint32_t duration_ms)
{
    if (duration_ms > longest_preview_ms)
        return std::unexpected(pellix_core::CoreError::invalid_input("recording too long to preview"));
    return {};
}

pellix_core::Result<PreviewPlan> plan_motion(const MotionInputs& in)
{
    if (auto checked = check_preview_length(in.duration_ms); !checked)
        return std::unexpected(std::move(checked).error());

    const editor::EditorProject& project = *in.project;
    const auto& cursor_style = project.style.cursor;
    const auto& camera = project.style.camera;
    const auto events = in.events;
    const std::uint32_t duration = in.duration_ms;

    const std::uint32_t last_end = project.segments.empty() ? duration : project.segments.back().end_ms;
    const std::uint32_t first_start = project.segments.empty() ? 0 : project.segments.front().start_ms;
    std::optional<Vec> loop_position;
    if (cursor_style.loop_position && !events.empty())
        loop_position = raw_position(events, events_until(events, first_start), first_start);
    const std::uint32_t loop_start = last_end < loop_glide_ms ? 0 : last_end - loop_glide_ms;

    const double s = std::clamp(cursor_style.smoothing, 0.0, 1.0);
    const double cursor_k = 1500 * ((1 - s) * (1 - s)) + 30;
    const double cursor_c = 2 * std::sqrt(cursor_k);
    const double zone = std::clamp(camera.size * 1.5, 0.1, 0.6);
    const double wide_zone = 1.3 * zone;
    const bool own_left = is_left(camera.position);
    const bool own_top = is_top(camera.position);
    const bool hide_when_silent = camera.hide_when_silent && !in.spans.empty();
    const bool follow_face = camera.follow_face && !in.faces.empty();
    const auto& regions = project.zoom.regions;

    PreviewPlan plan;
    plan.interval_ms = frame_interval_ms;
    // Exactly the frames the loop makes, so they never move while `frames_made` is told of them.
    const std::size_t frame_count = duration / frame_interval_ms + 1;
    plan.frames.reserve(frame_count);

    const Vec start = raw_position(events, events_until(events, 0), 0);
    Spring cursor_x{start.x, 0}, cursor_y{start.y, 0};
    double opacity = 1;
    Spring scale{1, 0};
    Spring zoom{1, 0}, loupe{1, 0};
    Spring focus_x{0.5, 0}, focus_y{0.5, 0};
    Spring loupe_x{0.5, 0}, loupe_y{0.5, 0};
    Vec default_focus{0.5, 0.5};
    Spring flip{0, 0}, visibility{1, 0};
    Spring face_x{0.5, 0}, face_y{0.5, 0};
    bool flipped = false;
    std::uint32_t last_switch = 0;

    // The activity scan of every frame, kept incremental: events up to `seen` are looked at.
    std::size_t seen = 0;
    std::uint32_t last_change = 0;

    // T stays far below 2^32 (the length check), so T + 33 cannot wrap.
    for (std::uint32_t t = 0; t <= duration; t += frame_interval_ms) {
        FrameSample sample;
        sample.t = t;

        // A, B: where the pointer is, and where the smoothed cursor is drawn.
        const std::size_t i = events_until(events, t);
        const Vec raw = raw_position(events, i, t);
        if (s > 0.01) {
            step(cursor_x, raw.x, cursor_k, cursor_c);
            step(cursor_y, raw.y, cursor_k, cursor_c);
        } else {
            cursor_x = {raw.x, 0};
            cursor_y = {raw.y, 0};
        }

        // C, D: pressed, idle, and the opacity that fades the idle cursor out.
        const bool pressed = i > 0 && events[i - 1].b;
        for (; seen < i; ++seen)
            if (seen == 0 || differs(events[seen - 1], events[seen]))
                last_change = events[seen].t;
        const bool idle = i > 0 && t - last_change > idle_after_ms;
        const double opacity_target = idle && cursor_style.hide_when_idle && !pressed ? 0 : 1;
        opacity = opacity < opacity_target ? std::min(opacity + opacity_per_frame, opacity_target)
                                           : std::max(opacity - opacity_per_frame, opacity_target);

        // E: the press dip.
        step(scale, pressed && cursor_style.click_effect ? pressed_scale : 1, scale_k, scale_c);

        // F: towards the clip's first position before the end, so a looping video joins up.
        Vec shown{cursor_x.x, cursor_y.x};
        double shown_opacity = opacity;
        if (loop_position && t > loop_start) {
            const double p = std::min(static_cast<double>(t - loop_start) / loop_glide_ms, 1.0);
            const double e = p * p * (3 - 2 * p);
            if (e > 0) {
                shown = {shown.x + (loop_position->x - shown.x) * e, shown.y + (loop_position->y - shown.y) * e};
                shown_opacity = std::max(opacity, e);
            }
        }

        // G: the cursor sample.
        if (!events.empty() && cursor_style.visible && shown_opacity > 0) {
            const std::optional<std::string>* kind = i > 0 ? &events[i - 1].c : nullptr;
            sample.cursor = editor::CursorSample{round4(shown.x), round4(shown.y), round4(scale.x),
                round4(shown_opacity), kind != nullptr && kind->has_value() ? **kind : std::string("arrow")};
        }

        // H: click rings, at the recorded positions and not rounded.
        if (cursor_style.click_effect)
            for (const auto& click : in.clicks)
                if (click.t <= t && t - click.t < ripple_ms)
                    sample.ripples.push_back(
                        {click.x, click.y, static_cast<double>(t - click.t) / static_cast<double>(ripple_ms)});

        // I: the zoom region; an inverted one (left by normalising) never matches.
        const editor::ZoomRegion* region = nullptr;
        for (const auto& r : regions)
            if (r.start_ms <= t && t < r.end_ms) {
                region = &r;
                break;
            }
        double zoom_target = 1;
        double loupe_target = 1;
        const bool region_loupe = region != nullptr && region->loupe;
        Vec target = default_focus;
        if (region != nullptr) {
            const double scale_of_region = std::clamp(region->scale, 1.0, 5.0);
            zoom_target = region->loupe ? 1 : scale_of_region;
            loupe_target = region->loupe ? scale_of_region : 1;
            if (const auto* point = std::get_if<editor::zoom_focus::Point>(&region->focus))
                target = {point->x, point->y};
            else
                target = shown;
        }

        // J: zoom and loupe; a loupe that is just opening starts at its point instead of gliding.
        step(zoom, zoom_target, zoom_k, zoom_c);
        step(loupe, loupe_target, zoom_k, zoom_c);
        const double loupe_value = std::max(loupe.x, 1.0);
        if (region_loupe && loupe_value < loupe_snap_below) {
            loupe_x = {target.x, 0};
            loupe_y = {target.y, 0};
        }
        step(loupe_x, target.x, focus_k, focus_c);
        step(loupe_y, target.y, focus_k, focus_c);

        // K: the focus keeps the zoomed view inside the picture.
        const double half = 0.5 / std::max(zoom_target, 1.0);
        step(focus_x, std::clamp(target.x, half, 1 - half), focus_k, focus_c);
        step(focus_y, std::clamp(target.y, half, 1 - half), focus_k, focus_c);
        const double half_now = 0.5 / std::max(zoom.x, 1.0);
        const Vec written_focus{
            std::clamp(focus_x.x, half_now, 1 - half_now), std::clamp(focus_y.x, half_now, 1 - half_now)};
        default_focus = {focus_x.x, focus_y.x};

        // L: the camera slides to the mirrored corner while the cursor is in its way.
        if (camera.visible && camera.avoid_cursor) {
            const bool switch_allowed = t - last_switch >= switch_gap_ms;
            if (sample.cursor) {
                const Vec on_screen{
                    (shown.x - written_focus.x) * zoom.x + 0.5, (shown.y - written_focus.y) * zoom.x + 0.5};
                const bool wants_switch = flipped ? !(in_zone(own_left, own_top, on_screen, wide_zone) ||
                                                        in_zone(!own_left, own_top, on_screen, zone))
                                                  : in_zone(own_left, own_top, on_screen, zone);
                if (wants_switch && switch_allowed) {
                    flipped = !flipped;
                    last_switch = t;
                }
            } else if (!flipped || switch_allowed) {
                if (flipped)
                    last_switch = t;
                flipped = false;
            }
        } else {
            flipped = false;
        }
        step(flip, flipped ? 1 : 0, camera_k, camera_c);

        // M: the camera hides in long silences and shrinks while zoomed.
        step(visibility, hide_when_silent ? visibility_target(in.spans, t) : 1, camera_k, camera_c);
        const double shrink = camera.shrink_on_zoom ? 1 - 0.4 * std::clamp(zoom.x - 1, 0.0, 1.0) : 1;

        // N: the camera crop follows the face.
        const Vec face = follow_face ? face_target(in.faces, t) : Vec{0.5, 0.5};
        step(face_x, face.x, face_k, face_c);
        step(face_y, face.y, face_k, face_c);

        // O: the shortcut overlay.
        if (project.style.keys.visible)
            sample.keys = key_sample(in.presses, t);

        // P.
        sample.zoom = round4(zoom.x);
        sample.focus_x = round4(written_focus.x);
        sample.focus_y = round4(written_focus.y);
        sample.camera_scale = round4(std::clamp(visibility.x, 0.0, 1.0) * shrink);
        sample.camera_flip = round4(std::clamp(flip.x, 0.0, 1.0));
        sample.face_x = round4(face_x.x);
        sample.face_y = round4(face_y.x);
        sample.loupe = round4(loupe_value);
        sample.loupe_x = round4(loupe_x.x);
        sample.loupe_y = round4(loupe_y.x);
        plan.frames.push_back(std::move(sample));
        if (in.frames_made && plan.frames.size() % frames_a_block == 0 && plan.frames.size() < frame_count)
            in.frames_made(plan.frames, frame_count);
    }
    if (in.frames_made)
        in.frames_made(plan.frames, frame_count);
    return plan;
}

} // namespace pellix_render::motion
