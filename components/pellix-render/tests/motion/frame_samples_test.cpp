// The motion of every frame, from tracks and documents made up in each test.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_render/motion/frame_samples.hpp"

namespace pellix_render::motion {
namespace {

namespace editor = pellix_core::domain::editor;
using tracks::CursorEvent;

// Everything a plan is computed from, owned by the test.
struct Scene {
    // The default gives 10000 / 33 + 1 = 304 frames, the last at 9999 ms, which is why tests look
    // there for settled values.
    std::uint32_t duration_ms = 10'000;
    editor::EditorProject project;
    std::vector<CursorEvent> events;
    std::vector<tracks::KeyPress> presses;
    std::vector<service::VoiceSpan> spans;
    std::vector<face::FacePoint> faces;

    Scene()
    {
        // No camera behaviour unless a test asks for it.
        project.style.camera.avoid_cursor = false;
        project.style.camera.shrink_on_zoom = false;
    }

    // Plans the scene as it stands now. Clicks are derived from the events again on each call, so
    // a test may change the scene and plan it once more.
    editor::PreviewPlan plan() const
    {
        const auto clicks = zoom::cursor_clicks(events);
        // The inputs point at the scene's own project, so the scene has to outlive the call.
        MotionInputs in{duration_ms, &project, events, presses, spans, faces, clicks, {}};
        auto plan = plan_motion(in);
        EXPECT_TRUE(plan.has_value());
        EXPECT_EQ(plan->interval_ms, 33u);
        // Integer division counts the whole steps, and the one added is the frame at 0: 32 ms
        // gives one frame, 33 ms gives two.
        EXPECT_EQ(plan->frames.size(), duration_ms / 33 + 1);
        return plan.value_or(editor::PreviewPlan{});
    }
};

// Finds a frame by its time, which must be a multiple of 33: 1023 is frame 31. A time past the end
// throws from the vector's at(). The result refers into the plan, so keep the plan in a variable
// for as long as the frame is used.
const editor::FrameSample& at(const editor::PreviewPlan& plan, std::uint32_t t)
{
    EXPECT_EQ(t % 33, 0u) << t;
    const auto& frame = plan.frames.at(t / 33);
    EXPECT_EQ(frame.t, t);
    return frame;
}

CursorEvent event(std::uint32_t t, double x, double y, bool b = false)
{
    return {t, x, y, b, std::nullopt};
}

// Without a focus argument the region follows the cursor, and without the last one it zooms the
// picture rather than opening a loupe.
editor::ZoomRegion region(
    std::uint32_t start, std::uint32_t end, double scale, editor::ZoomFocus focus = {}, bool loupe = false)
{
    return {start, end, scale, focus, loupe};
}

TEST(FrameSamples, FrameCountFollowsTheDurationAndTooLongIsRefused)
{
    for (const auto& [duration, frames] : {std::pair{0u, 1u}, {32u, 1u}, {33u, 2u}, {66u, 3u}, {1000u, 31u}}) {
        Scene scene;
        scene.duration_ms = duration;
        const auto plan = scene.plan();
        ASSERT_EQ(plan.frames.size(), frames) << duration;
        // The last frame never passes the duration: 1000 ms gives 31 frames ending at 990.
        EXPECT_EQ(plan.frames.back().t, (frames - 1) * 33);
    }
    Scene scene;
    scene.duration_ms = longest_preview_ms + 1;
    const auto clicks = zoom::cursor_clicks(scene.events);
    // Calls plan_motion directly, because Scene::plan() expects every plan to succeed.
    const auto plan = plan_motion({scene.duration_ms, &scene.project, {}, {}, {}, {}, clicks, {}});
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().kind(), pellix_core::ErrorKind::InvalidInput);
    EXPECT_EQ(plan.error().message(), "recording too long to preview");
}

TEST(FrameSamples, WithoutEventsOrWithTheCursorHiddenNoCursorIsDrawn)
{
    // No events at all: no cursor, no rings, and a cursor-following region looks at the middle.
    Scene none;
    none.project.style.cursor.click_effect = true;
    none.project.zoom.regions = {region(0, 10'000, 3)};
    // The loop keeps the temporary plan alive because frames is a data member of it; going through
    // a function that returns a reference would not be the same.
    for (const auto& frame : none.plan().frames) {
        EXPECT_FALSE(frame.cursor) << frame.t;
        EXPECT_TRUE(frame.ripples.empty()) << frame.t;
        EXPECT_EQ(frame.focus_x, 0.5) << frame.t;
        EXPECT_EQ(frame.focus_y, 0.5) << frame.t;
    }

    // A hidden cursor still leaves its click rings.
    Scene hidden;
    hidden.project.style.cursor.visible = false;
    hidden.project.style.cursor.click_effect = true;
    hidden.events = {event(0, 0.2, 0.2), event(1000, 0.4, 0.6, true), event(1100, 0.4, 0.6)};
    const auto plan = hidden.plan();
    for (const auto& frame : plan.frames)
        EXPECT_FALSE(frame.cursor) << frame.t;
    // The first frame after the press at 1000, so its ring is 23 ms old.
    EXPECT_EQ(at(plan, 1023).ripples.size(), 1u);
}

TEST(FrameSamples, IdleCursorFadesOverEightFramesAndComesBackWhenMoved)
{
    Scene scene;
    scene.duration_ms = 4000;
    scene.project.style.cursor.hide_when_idle = true;
    // The event at 2500 moves too little to restart the idle time, which therefore still counts
    // from 0: 1980 is the last frame within 2 s and 2013 the first beyond it.
    scene.events = {event(0, 0.3, 0.3), event(2500, 0.30005, 0.3), event(3000, 0.6, 0.3)};
    const auto plan = scene.plan();
    // Idle from the first frame more than 2 s after the last real change; a move of 0.00005 is none.
    EXPECT_EQ(at(plan, 1980).cursor->opacity, 1.0);
    // Each frame takes off 33 / 250 = 0.132. Seven steps leave 0.076, and the eighth would fall
    // below zero, so from 2244 there is no cursor at all rather than one with opacity 0.
    const std::vector<double> fading{0.868, 0.736, 0.604, 0.472, 0.34, 0.208, 0.076};
    for (std::size_t k = 0; k < fading.size(); ++k)
        EXPECT_EQ(at(plan, 2013 + 33 * static_cast<std::uint32_t>(k)).cursor->opacity, fading[k]) << k;
    // Still absent at 2970, so the cursor wakes at the event of 3000 and not on the way to it.
    for (std::uint32_t t = 2244; t < 3000; t += 33)
        EXPECT_FALSE(at(plan, t).cursor) << t;
    EXPECT_EQ(at(plan, 3003).cursor->opacity, 0.132);
    EXPECT_EQ(at(plan, 3036).cursor->opacity, 0.264);
    // The ninth step up from 3003 would give 1.188; opacity is held at 1.
    EXPECT_EQ(at(plan, 3267).cursor->opacity, 1.0);

    // Holding the button keeps an idle cursor shown.
    Scene held = scene;
    held.events = {event(0, 0.3, 0.3, true)};
    for (const auto& frame : held.plan().frames)
        EXPECT_EQ(frame.cursor->opacity, 1.0) << frame.t;

    // A cursor that keeps moving stays at exactly 1.
    Scene busy = scene;
    busy.events.clear();
    // Moves of 0.05 every 500 ms keep each pause far below the 2 s limit.
    for (std::uint32_t t = 0; t <= 4000; t += 500)
        busy.events.push_back(event(t, 0.1 + t / 10'000.0, 0.5));
    for (const auto& frame : busy.plan().frames)
        EXPECT_EQ(frame.cursor->opacity, 1.0) << frame.t;
}

TEST(FrameSamples, SmoothingOfAHundredthOrLessFollowsThePointerExactly)
{
    for (const double smoothing : {0.0, 0.01}) {
        Scene scene;
        scene.duration_ms = 2000;
        scene.project.style.cursor.smoothing = smoothing;
        scene.events = {event(0, 0.1, 0.9), event(1000, 0.6, 0.4), event(1500, 0.6, 0.4)};
        for (const auto& frame : scene.plan().frames) {
            // The pointer runs straight between events and rests after 1000 ms. At 495 ms f is
            // 0.495, so x is 0.1 + 0.5 * 0.495 = 0.3475.
            const double f = std::min(frame.t, 1000u) / 1000.0;
            // Positions come out rounded to four decimals. The comparison is exact, so the
            // expected value is computed and rounded the same way.
            EXPECT_EQ(frame.cursor->x, std::round((0.1 + (0.6 - 0.1) * f) * 10000) / 10000) << frame.t;
            EXPECT_EQ(frame.cursor->y, std::round((0.9 + (0.4 - 0.9) * f) * 10000) / 10000) << frame.t;
        }
    }
    // Real smoothing lags behind.
    Scene smooth;
    smooth.project.style.cursor.smoothing = 0.6;
    smooth.events = {event(0, 0.1, 0.5), event(100, 0.9, 0.5)};
    const auto plan = smooth.plan();
    // The pointer itself is at 0.1 + 0.8 * 0.99 = 0.892 by now.
    EXPECT_LT(at(plan, 99).cursor->x, 0.8);
    EXPECT_EQ(at(plan, 9999).cursor->x, 0.9);
}

TEST(FrameSamples, ClickRingsLastFourHundredFiftyMilliseconds)
{
    Scene scene;
    scene.duration_ms = 2000;
    scene.project.style.cursor.click_effect = true;
    scene.events = {event(0, 0.2, 0.2), event(1000, 0.25, 0.75, true), event(1100, 0.3, 0.7)};
    const auto plan = scene.plan();
    std::vector<std::uint32_t> with_rings;
    for (const auto& frame : plan.frames)
        if (!frame.ripples.empty()) {
            with_rings.push_back(frame.t);
            ASSERT_EQ(frame.ripples.size(), 1u);
            // The ring stays where the button went down, though the pointer moves on to (0.3,
            // 0.7). Its last number is its age as a share of 450 ms: 23 / 450 at the first frame.
            EXPECT_EQ(frame.ripples[0], (editor::Ripple{0.25, 0.75, (frame.t - 1000) / 450.0})) << frame.t;
        }
    // From 1023 to 1419 in steps of 33 makes 13 frames; the next, 1452, would be 452 ms after the
    // press.
    ASSERT_EQ(with_rings.size(), 13u);
    EXPECT_EQ(with_rings.front(), 1023u);
    EXPECT_EQ(with_rings.back(), 1419u);
    EXPECT_TRUE(at(plan, 990).ripples.empty());
    EXPECT_TRUE(at(plan, 1452).ripples.empty());
    // Pressed with the click effect, the cursor dips.
    EXPECT_LT(at(plan, 1056).cursor->scale, 1.0);

    // The option governs both the rings and the dip of the cursor.
    scene.project.style.cursor.click_effect = false;
    for (const auto& frame : scene.plan().frames) {
        EXPECT_TRUE(frame.ripples.empty());
        EXPECT_EQ(frame.cursor->scale, 1.0);
    }
}

TEST(FrameSamples, RegionScalesAreHeldToOneToFiveAndInvertedRegionsNeverMatch)
{
    struct Case {
        editor::ZoomRegion region;
        double settled_zoom;
    };
    for (const Case& c : {Case{region(0, 10'000, 7), 5.0}, {region(0, 10'000, 0.5), 1.0}, {region(0, 10'000, 2.5), 2.5},
             {region(3000, 2000, 3), 1.0}}) {
        Scene scene;
        scene.project.zoom.regions = {c.region};
        const auto plan = scene.plan();
        // The zoom eases in, so the limit is read on the last frame. The regions that reach 10000
        // are still open there.
        EXPECT_EQ(at(plan, 9999).zoom, c.settled_zoom) << c.region.scale;
        // Where the result is 1, no frame may differ, not even briefly on the way.
        if (c.settled_zoom == 1.0) {
            for (const auto& frame : plan.frames)
                EXPECT_EQ(frame.zoom, 1.0) << frame.t;
        }
    }
}

TEST(FrameSamples, LoupeKeepsTheZoomAndStartsAtItsPointWhileItOpensSlowly)
{
    // The loupe focus jumps to the point only while the loupe is under 1.02 after its first frame,
    // which a loupe of 1.5 is (1.0147) and one of 3 is not (1.059): that one glides.
    struct Case {
        double scale;
        bool starts_at_point;
    };
    // The first frame covers about 2.9 % of the way from 1 to the full scale: 0.0147 of 0.5, and
    // 0.059 of 2. By that measure the change between jumping and gliding lies near a scale of
    // 1.68.
    for (const Case& c : {Case{1.5, true}, {3, false}}) {
        Scene scene;
        // The cursor rests in the middle, away from the region's point, so a jump and a glide give
        // different first frames.
        scene.events = {event(0, 0.5, 0.5)};
        // The region starts exactly on frame 30, so 957 is the last frame before it and 990 the
        // first inside.
        scene.project.zoom.regions = {region(990, 6000, c.scale, editor::zoom_focus::Point{0.2, 0.3}, true)};
        const auto plan = scene.plan();
        EXPECT_EQ(at(plan, 957).loupe, 1.0);
        EXPECT_EQ(at(plan, 990).loupe_x == 0.2 && at(plan, 990).loupe_y == 0.3, c.starts_at_point) << c.scale;
        if (c.starts_at_point) {
            EXPECT_EQ(at(plan, 1023).loupe_x, 0.2);
        }
        EXPECT_GT(at(plan, 990).loupe, 1.0);
        EXPECT_EQ(at(plan, 5940).loupe, c.scale);
        EXPECT_EQ(at(plan, 5940).loupe_x, 0.2);
        for (const auto& frame : plan.frames)
            EXPECT_EQ(frame.zoom, 1.0) << frame.t;
    }
}

TEST(FrameSamples, PointFocusIsKeptInsideThePicture)
{
    Scene scene;
    scene.project.zoom.regions = {region(0, 10'000, 2, editor::zoom_focus::Point{0.05, 0.95})};
    const auto plan = scene.plan();
    // At zoom 2 the view is half the picture wide, so its centre must stay within 0.25 and 0.75;
    // 0.05 and 0.95 are moved to those bounds.
    EXPECT_EQ(at(plan, 9999).focus_x, 0.25);
    EXPECT_EQ(at(plan, 9999).focus_y, 0.75);
    for (const auto& frame : plan.frames) {
        const double half = 0.5 / frame.zoom;
        // The bound shifts with the zoom while it eases in, so it is worked out for each frame.
        // The 0.0001 leaves room for rounding to four decimals.
        EXPECT_GE(frame.focus_x, half - 0.0001) << frame.t;
        EXPECT_LE(frame.focus_y, 1 - half + 0.0001) << frame.t;
    }
}

TEST(FrameSamples, CameraGivesWayToTheCursorNoMoreThanOnceInTwelveHundredMilliseconds)
{
    Scene scene;
    scene.duration_ms = 6000;
    scene.project.style.camera.avoid_cursor = true; // bottom right, size 0.22: zone 0.33
    // Pairs of events 1 ms apart make the cursor jump: out of the camera's corner to the mirrored
    // one at 2001, to the middle at 3001 and back to the first corner at 3401.
    scene.events = {event(0, 0.9, 0.9), event(2000, 0.9, 0.9), event(2001, 0.1, 0.9), event(3000, 0.1, 0.9),
        event(3001, 0.5, 0.5), event(3400, 0.5, 0.5), event(3401, 0.9, 0.9)};
    const auto plan = scene.plan();
    // Tells whether the flip rises (1), falls (-1) or rests (0) against the frame before. Needs t
    // of at least 33, as the unsigned subtraction would wrap at 0.
    auto moving = [&](std::uint32_t t) {
        const double now = at(plan, t).camera_flip;
        const double before = at(plan, t - 33).camera_flip;
        return now > before ? 1 : now < before ? -1 : 0;
    };
    // In its own corner from the start, but no switch before 1200 ms.
    for (std::uint32_t t = 0; t < 1221; t += 33)
        EXPECT_EQ(at(plan, t).camera_flip, 0.0) << t;
    // Frame 1188 is still short of 1200 ms, so 1221 is the first that may switch.
    EXPECT_EQ(moving(1221), 1);
    // In the mirrored corner it stays flipped, though a switch would be allowed.
    EXPECT_EQ(at(plan, 2970).camera_flip, 1.0);
    // Out of both corners it goes back at once...
    EXPECT_EQ(moving(3003), -1);
    // ...and the cursor back in its corner within 1200 ms of that switch changes nothing.
    EXPECT_EQ(at(plan, 4191).camera_flip, 0.0);
    // The switch back was at 3003: 4191 is 1188 ms later and 4224 is 1221.
    EXPECT_EQ(moving(4224), 1);

    // Off, or with the camera hidden, the flag is cleared.
    for (const bool hidden : {true, false}) {
        Scene off = scene;
        (hidden ? off.project.style.camera.visible : off.project.style.camera.avoid_cursor) = false;
        for (const auto& frame : off.plan().frames)
            EXPECT_EQ(frame.camera_flip, 0.0);
    }
}

TEST(FrameSamples, CameraHidesInSilencesOfThreeSecondsOrMore)
{
    Scene scene;
    scene.duration_ms = 9000;
    scene.project.style.camera.hide_when_silent = true;
    // The silences last 1000, 3500 and 3000 ms. The first is too short to hide the camera, and the
    // last, running to the end of the recording, shows that exactly three seconds is enough.
    scene.spans = {{1000, 2000}, {5500, 6000}};
    const auto plan = scene.plan();
    for (std::uint32_t t = 0; t < 2013; t += 33)
        EXPECT_EQ(at(plan, t).camera_scale, 1.0) << t;
    EXPECT_LT(at(plan, 2013).camera_scale, 1.0);
    EXPECT_LT(at(plan, 5478).camera_scale, 0.01);
    // Speech resumes at 5500, and the first frame after it already grows.
    EXPECT_GT(at(plan, 5511).camera_scale, at(plan, 5478).camera_scale);
    EXPECT_GT(at(plan, 5973).camera_scale, 0.9);
    EXPECT_LT(at(plan, 6039).camera_scale, at(plan, 6006).camera_scale);
    EXPECT_LT(at(plan, 8976).camera_scale, 0.01);

    // Without spans, or with the option off, it stays.
    for (const bool off : {true, false}) {
        Scene stays = scene;
        if (off)
            stays.project.style.camera.hide_when_silent = false;
        else
            stays.spans.clear();
        // An empty span list is not taken for one long silence.
        for (const auto& frame : stays.plan().frames)
            EXPECT_EQ(frame.camera_scale, 1.0) << frame.t;
    }
}

TEST(FrameSamples, ShortcutFadesInAndOut)
{
    Scene scene;
    scene.duration_ms = 12'000;
    scene.presses = {{9900, "Ctrl+K"}};
    const auto plan = scene.plan();
    struct Case {
        std::uint32_t t;
        std::optional<double> opacity;
    };
    // Opacity rises over 100 ms, so 33 ms in it is 0.33. It is still full at 10989 and falls over
    // the last 300 ms of 1400: at 11286, 14 ms are left and 14 / 300 = 0.0467.
    for (const Case& c : {Case{9867, std::nullopt}, {9900, 0.0}, {9933, 0.33}, {9999, 0.99}, {10032, 1.0}, {10989, 1.0},
             {11286, 0.0467}, {11319, std::nullopt}}) {
        const auto& keys = at(plan, c.t).keys;
        // At 9900 the shortcut is present with opacity 0, which differs from being absent. This
        // check must stop the test first, since the lines below read both values.
        ASSERT_EQ(keys.has_value(), c.opacity.has_value()) << c.t;
        if (keys) {
            EXPECT_EQ(keys->text, "Ctrl+K");
            EXPECT_EQ(keys->opacity, *c.opacity) << c.t;
        }
    }
    scene.project.style.keys.visible = false;
    for (const auto& frame : scene.plan().frames)
        EXPECT_FALSE(frame.keys);
}

TEST(FrameSamples, CursorLoopsBackToItsFirstPositionBeforeTheEnd)
{
    Scene scene;
    scene.duration_ms = 11'000;
    scene.project.style.cursor.loop_position = true;
    scene.project.style.cursor.hide_when_idle = true;
    // The kept segment ends at 10000, before the recording does, and the cursor has to be home by
    // that end.
    scene.project.segments = {{0, 10'000, 1}};
    scene.events = {event(0, 0.1, 0.2), event(1000, 0.9, 0.8)};
    const auto plan = scene.plan();
    EXPECT_FALSE(at(plan, 9174).cursor); // idle, faded
    const auto& gliding = at(plan, 9603);
    ASSERT_TRUE(gliding.cursor);
    // The last event is at 1000, so the cursor would be hidden as idle here; the glide shows it
    // again.
    EXPECT_GT(gliding.cursor->opacity, 0.0);
    EXPECT_LT(gliding.cursor->x, 0.9);
    EXPECT_GT(gliding.cursor->x, 0.1);
    for (std::uint32_t t = 10'032; t <= 11'000; t += 33) {
        ASSERT_TRUE(at(plan, t).cursor) << t;
        EXPECT_EQ(at(plan, t).cursor->x, 0.1) << t;
        EXPECT_EQ(at(plan, t).cursor->y, 0.2) << t;
        EXPECT_EQ(at(plan, t).cursor->opacity, 1.0) << t;
    }
}

TEST(FrameSamples, CameraCropFollowsTheFace)
{
    Scene scene;
    scene.duration_ms = 6000;
    scene.project.style.camera.follow_face = true;
    scene.faces = {{1000, 0.3, 0.4}, {2000, 0.7, 0.4}};
    const auto plan = scene.plan();
    // The crop already leans towards the first face before that face's time of 1000.
    EXPECT_LT(at(plan, 990).face_x, 0.5);
    // After the last face point its place is held, and the crop has settled on it.
    EXPECT_EQ(at(plan, 5973).face_x, 0.7);
    EXPECT_EQ(at(plan, 5973).face_y, 0.4);
    scene.project.style.camera.follow_face = false;
    for (const auto& frame : scene.plan().frames)
        EXPECT_EQ(frame.face_x, 0.5);
}

} // namespace
} // namespace pellix_render::motion
