/*
 * Turns a recording request and the listed desktop content into a capture plan: what to grab, at
 * which size and frame rate, with which audio and pointer target. plan_capture() clamps the frame
 * rate and picks a planner by the kind of source; displays, areas and windows all end in
 * picture_plan(), which gives the screen stream and the movie the same size and rate. A display or
 * window that is not found, or an unusable area, comes back as an error instead of a plan.
 * Audio-only plans leave the picture parts at their defaults.
 */
#include "pellix_capture/session/capture_plan.hpp"

#include <cmath>

#include "pellix_capture/session/capture_geometry.hpp"

namespace pellix_capture::session {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using targets::ContentDisplay;
using targets::Frame;
using targets::ShareableContent;

// X11 has one pixel per point; the parameter stays so that other scales remain possible.
constexpr double x11_scale = 1;

// Rounds outward to whole pixels so that no edge of the frame is lost: x 10.5 with width 100 spans
// 10 to 111, a width of 101. The width is taken from the rounded edges, since rounding it on its
// own would give 100 and miss the last column. The position is signed because floor() may give a
// negative edge.
stream::RootArea root_area_of(const Frame& frame)
{
    const double left = std::floor(frame.x);
    const double top = std::floor(frame.y);
    return stream::RootArea{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
        static_cast<std::uint32_t>(std::ceil(frame.x + frame.width) - left),
        static_cast<std::uint32_t>(std::ceil(frame.y + frame.height) - top)};
}

// The microphone is chosen independently of the system audio, which stays empty unless requested.
// An audio_app in a request with a picture has no effect.
stream::AudioSources audio_of(const RecordingRequest& request, bool audio_only)
{
    stream::AudioSources sources;
    sources.microphone = request.microphone;
    if (!request.system_audio)
        return sources;
    // One application's audio is what an audio-only recording of a call asks for; with a picture
    // the whole desktop is heard, as it is seen.
    if (audio_only && request.audio_app)
        sources.system_audio = stream::OneApp{*request.audio_app};
    else
        sources.system_audio = stream::AllApps{};
    return sources;
}

// The picture part of a plan: what is grabbed, at which size, and where the pointer is recorded.
CapturePlan picture_plan(const RecordingRequest& request, stream::ScreenSource source, PointSize content,
    std::uint32_t fps, std::optional<CursorTarget> cursor_target)
{
    // Each side is even and at most 2^30, so narrowing it to 32 bits for the stream loses nothing.
    const PixelSize pixels = pixel_dims(content, x11_scale);
    CapturePlan plan;
    plan.screen = stream::ScreenStreamSettings{std::move(source), static_cast<std::uint32_t>(pixels.width),
        static_cast<std::uint32_t>(pixels.height), fps, !request.hide_cursor};
    plan.video = pellix_encoder::writer::VideoSettings{pixels.width, pixels.height, fps};
    plan.audio = audio_of(request, false);
    // The pointer is either part of the picture or recorded separately, not both: without
    // hide_cursor the target is dropped.
    if (request.hide_cursor)
        plan.cursor_target = std::move(cursor_target);
    return plan;
}

Result<CapturePlan> plan_display(const RecordingRequest& request, const ShareableContent& content,
    const CaptureSource::Display& display_source, std::uint32_t fps)
{
    const ContentDisplay display = PELLIX_TRY(targets::find_display(content, display_source.display_id));
    return picture_plan(request, root_area_of(display.frame), PointSize{display.frame.width, display.frame.height},
        fps, CursorBounds{display.frame});
}

Result<CapturePlan> plan_area(const RecordingRequest& request, const ShareableContent& content,
    const CaptureSource::Area& area, std::uint32_t fps)
{
    const ContentDisplay display = PELLIX_TRY(targets::find_display(content, area.display_id));
    const Frame clipped = PELLIX_TRY(clip_area(area, PointSize{display.frame.width, display.frame.height}));
    // The area is relative to its display, while the grab and the pointer bounds use desktop
    // coordinates. On a display at x 1920, an area at x 100 starts at 2020. Clipping comes first
    // because it compares against the display's size alone.
    const Frame global{display.frame.x + clipped.x, display.frame.y + clipped.y, clipped.width, clipped.height};
    return picture_plan(
        request, root_area_of(global), PointSize{clipped.width, clipped.height}, fps, CursorBounds{global});
}

Result<CapturePlan> plan_window(const RecordingRequest& request, const ShareableContent& content,
    const CaptureSource::Window& window_source, std::uint32_t fps)
{
    // The frame listed now only fixes the movie's size; the grab and the pointer target refer to
    // the window by its id, not by its position.
    const targets::ContentWindow window = PELLIX_TRY(targets::find_window(content, window_source.window_id));
    return picture_plan(request, stream::WindowContent{window.id}, PointSize{window.frame.width, window.frame.height},
        fps, CursorWindow{window.id});
}

Result<CapturePlan> plan_audio_only(const RecordingRequest& request, const ShareableContent& content)
{
    // The audio is the desktop's, so a desktop without any display has none to offer either.
    if (content.displays.empty())
        return std::unexpected(CoreError::not_found("no display"));
    return plan_audio_capture(request);
}

} // namespace

// Needs no desktop content, so a caller can use it without listing displays; plan_audio_only()
// adds the check for a display on top.
CapturePlan plan_audio_capture(const RecordingRequest& request)
{
    CapturePlan plan;
    plan.audio = audio_of(request, true);
    return plan;
}

targets::DesktopWindows desktop_windows_for(const RecordingRequest& request)
{
    // Only these two sources can have desktop icons in the picture, so a window recording gets
    // Exclude even when hide_desktop_icons is set.
    const bool display_or_area = std::holds_alternative<CaptureSource::Display>(request.source) ||
        std::holds_alternative<CaptureSource::Area>(request.source);
    return request.hide_desktop_icons && display_or_area ? targets::DesktopWindows::Include
                                                         : targets::DesktopWindows::Exclude;
}

Result<CapturePlan> plan_capture(const RecordingRequest& request, const ShareableContent& content, std::uint32_t capture_fps)
{
    // Clamped once, before the source is looked at, so every picture planner works with the same
    // rate; audio-only plans ignore it.
    const std::uint32_t fps = stream::clamp_frame_rate(capture_fps);
    return std::visit(
        [&](const auto& source) -> Result<CapturePlan> {
            using Source = std::decay_t<decltype(source)>;
            // The branch is picked at compile time for each kind of source. The last one takes
            // whatever is not named above it, so a new kind without its own branch would be
            // planned as audio only.
            if constexpr (std::is_same_v<Source, CaptureSource::Display>)
                return plan_display(request, content, source, fps);
            else if constexpr (std::is_same_v<Source, CaptureSource::Area>)
                return plan_area(request, content, source, fps);
            else if constexpr (std::is_same_v<Source, CaptureSource::Window>)
                return plan_window(request, content, source, fps);
            else if constexpr (std::is_same_v<Source, CaptureSource::Device>)
                return std::unexpected(CoreError::invalid_input(std::string(devices_not_screen_captured)));
            else
                return plan_audio_only(request, content);
        },
        static_cast<const CaptureSource::variant&>(request.source));
}

} // namespace pellix_capture::session
