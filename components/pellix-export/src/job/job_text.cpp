/*
 * Writes an ExportJob as JSON by walking it from top to bottom, one write function for each nested
 * record. All of them append to the single TextWriter inside Out, so the order of the calls is the
 * order of the keys in the text. The functions return nothing; a failure comes out at the end,
 * when export_job_text finishes the writer. Keys are spelled out by hand, so a new field of a
 * record reaches the text only when a line is added here.
 */
#include "pellix_export/job/job_text.hpp"

#include <variant>

#include "pellix_core/domain/editor_project_json.hpp"
#include "pellix_core/domain/editor_style_json.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/domain/export_json.hpp"
#include "pellix_core/json/writer.hpp"

namespace pellix_export::job {
namespace {

namespace editor = pellix_core::domain::editor;
using pellix_core::json::TextWriter;

// Takes an enumerated value's text from its type's JSON codec, so a renamed value there changes
// the job text too.
template <class E>
std::string_view name(E value)
{
    return pellix_core::json::Codec<E>::name_of(value);
}

// Small helpers for "key": value pairs.
class Out {
public:
    // Open to the write functions, which use it directly for objects, arrays, nulls and integers.
    // Each key must be followed by exactly one value, and each begin by its matching end.
    TextWriter w;

    void number(std::string_view key, double value)
    {
        w.key(key);
        w.floating(value);
    }
    void flag(std::string_view key, bool value)
    {
        w.key(key);
        w.boolean(value);
    }
    void text(std::string_view key, std::string_view value)
    {
        w.key(key);
        w.string(value);
    }
    // An empty list is written as an empty array, not as null.
    void numbers(std::string_view key, const std::vector<double>& values)
    {
        w.key(key);
        w.begin_array();
        for (const double v : values)
            w.floating(v);
        w.end_array();
    }
};

// Writes the value only; the caller writes the key first. The other write functions for nested
// records work the same way.
void write_rect(Out& o, const editor::Crop& crop)
{
    o.w.begin_object();
    o.number("x", crop.x);
    o.number("y", crop.y);
    o.number("w", crop.w);
    o.number("h", crop.h);
    o.w.end_object();
}

void write_layout(Out& o, const JobLayout& layout)
{
    o.w.begin_object();
    o.w.key("width");
    // Sizes go through the integer writer as whole numbers, widened to the 64-bit type that it is
    // given throughout this code.
    o.w.integer(std::uint64_t{layout.width});
    o.w.key("height");
    o.w.integer(std::uint64_t{layout.height});
    o.number("x", layout.x);
    o.number("y", layout.y);
    o.number("w", layout.w);
    o.number("h", layout.h);
    o.number("radius", layout.radius);
    o.number("pad", layout.pad);
    o.w.end_object();
}

void write_background(Out& o, const editor::Background& background)
{
    o.w.begin_object();
    // The variant is written as one flat object: "type" tells the reader which other keys follow.
    std::visit(
        [&o]<class B>(const B& b) {
            if constexpr (std::is_same_v<B, editor::background::None>) {
                o.text("type", "none");
            } else if constexpr (std::is_same_v<B, editor::background::Solid>) {
                o.text("type", "solid");
                o.text("color", b.color);
            } else if constexpr (std::is_same_v<B, editor::background::Gradient>) {
                o.text("type", "gradient");
                o.text("from", b.from);
                o.text("to", b.to);
                o.number("angle", b.angle);
            } else {
                // This branch takes whatever the tests above let through. A new kind of background
                // needs its own branch before it; otherwise it is written as an image, or fails to
                // compile if it has no path or blur.
                o.text("type", "image");
                o.text("path", b.path);
                o.number("blur", b.blur);
            }
        },
        background);
    o.w.end_object();
}

// These are the settings for the whole export; where the cursor is and how visible it is at a
// given moment stands in each frame's own "cursor".
void write_cursor_style(Out& o, const editor::CursorStyle& c)
{
    o.w.begin_object();
    o.flag("visible", c.visible);
    o.number("size", c.size);
    o.number("smoothing", c.smoothing);
    o.flag("hideWhenIdle", c.hide_when_idle);
    o.flag("clickEffect", c.click_effect);
    o.flag("motionBlur", c.motion_blur);
    o.flag("loopPosition", c.loop_position);
    o.flag("clickSound", c.click_sound);
    o.text("look", name(c.look));
    o.w.end_object();
}

// Shape, position and layout are written by name, so the order of their enumerators may change
// without changing the text.
void write_camera_style(Out& o, const editor::CameraStyle& c)
{
    o.w.begin_object();
    o.flag("visible", c.visible);
    o.text("shape", name(c.shape));
    o.number("size", c.size);
    o.text("position", name(c.position));
    o.flag("mirror", c.mirror);
    o.flag("shrinkOnZoom", c.shrink_on_zoom);
    o.flag("avoidCursor", c.avoid_cursor);
    o.text("layout", name(c.layout));
    o.flag("hideWhenSilent", c.hide_when_silent);
    o.flag("removeBackground", c.remove_background);
    o.flag("followFace", c.follow_face);
    o.number("brightness", c.brightness);
    o.number("contrast", c.contrast);
    o.number("saturation", c.saturation);
    o.number("warmth", c.warmth);
    o.number("sharpen", c.sharpen);
    o.w.end_object();
}

void write_style(Out& o, const editor::Style& s)
{
    o.w.begin_object();
    o.text("aspect", name(s.aspect));
    o.w.key("background");
    write_background(o, s.background);
    o.number("padding", s.padding);
    o.number("cornerRadius", s.corner_radius);
    o.number("shadow", s.shadow);
    o.number("shadowAngle", s.shadow_angle);
    o.number("shadowDistance", s.shadow_distance);
    o.number("shadowSoftness", s.shadow_softness);
    o.number("inset", s.inset);
    o.text("insetColor", s.inset_color);
    o.flag("deviceFrame", s.device_frame);
    // The crop is written as the document has it, while the layout's rectangle is the worked-out
    // place on the canvas.
    o.w.key("crop");
    write_rect(o, s.crop);
    o.w.key("cursor");
    write_cursor_style(o, s.cursor);
    o.w.key("camera");
    write_camera_style(o, s.camera);
    o.w.key("keys");
    o.w.begin_object();
    o.flag("visible", s.keys.visible);
    o.number("size", s.keys.size);
    o.text("position", name(s.keys.position));
    o.w.end_object();
    // Only the look of captions; their text and times follow under the top-level "captions" key.
    o.w.key("captions");
    o.w.begin_object();
    o.text("look", name(s.captions.look));
    o.number("size", s.captions.size);
    o.text("position", name(s.captions.position));
    o.flag("highlightWords", s.captions.highlight_words);
    o.w.end_object();
    o.w.end_object();
}

// Runs once for every output frame, so each key added here lengthens the text by its size times
// the number of frames.
void write_frame(Out& o, const JobFrame& frame)
{
    const editor::FrameSample& m = frame.motion;
    o.w.begin_object();
    o.number("t", m.t);
    o.w.key("masks");
    o.w.begin_array();
    for (const FrameMask& mask : frame.masks) {
        o.w.begin_object();
        o.text("kind", name(mask.kind));
        o.w.key("rect");
        write_rect(o, mask.rect);
        o.number("opacity", mask.opacity);
        o.w.end_object();
    }
    o.w.end_array();
    // frame_records has already made the motion values finite; number() would turn one that is not
    // into null.
    o.number("zoom", m.zoom);
    o.number("focusX", m.focus_x);
    o.number("focusY", m.focus_y);
    o.w.key("cursor");
    // An absent cursor, trail or key display is written as null under its key, so every frame has
    // the same set of keys.
    if (m.cursor) {
        o.w.begin_object();
        o.number("x", m.cursor->x);
        o.number("y", m.cursor->y);
        o.number("scale", m.cursor->scale);
        o.number("opacity", m.cursor->opacity);
        // Free text and not an enumerated name, so it is one of the values that can make the whole
        // text fail as not UTF-8.
        o.text("kind", m.cursor->kind);
        o.w.end_object();
    } else {
        o.w.null();
    }
    o.w.key("trail");
    if (frame.trail) {
        o.w.begin_object();
        o.number("x", frame.trail->x);
        o.number("y", frame.trail->y);
        o.w.end_object();
    } else {
        o.w.null();
    }
    o.w.key("ripples");
    o.w.begin_array();
    // Ripples form an array, so a frame without clicks has an empty one and needs no null.
    for (const editor::Ripple& ripple : m.ripples) {
        o.w.begin_object();
        o.number("x", ripple.x);
        o.number("y", ripple.y);
        o.number("progress", ripple.progress);
        o.w.end_object();
    }
    o.w.end_array();
    o.w.key("keys");
    if (m.keys) {
        o.w.begin_object();
        o.text("text", m.keys->text);
        o.number("opacity", m.keys->opacity);
        o.w.end_object();
    } else {
        o.w.null();
    }
    o.number("cameraScale", m.camera_scale);
    o.number("cameraFlip", m.camera_flip);
    o.number("faceX", m.face_x);
    o.number("faceY", m.face_y);
    o.number("loupe", m.loupe);
    o.number("loupeX", m.loupe_x);
    o.number("loupeY", m.loupe_y);
    o.w.end_object();
}

void write_audio(Out& o, const JobAudio& a)
{
    o.w.begin_object();
    o.w.key("segments");
    o.w.begin_array();
    for (const editor::ClipSegment& segment : a.segments) {
        o.w.begin_object();
        // Whole milliseconds pass through the floating writer here; a double holds whole numbers
        // exactly up to 2^53.
        o.number("startMs", segment.start_ms);
        o.number("endMs", segment.end_ms);
        o.number("speed", segment.speed);
        o.w.end_object();
    }
    o.w.end_array();
    o.w.key("trackKinds");
    o.w.begin_array();
    for (const editor::AudioTrackKind kind : a.track_kinds)
        o.w.string(name(kind));
    o.w.end_array();
    o.number("systemVolume", a.system_volume);
    o.number("micVolume", a.mic_volume);
    o.flag("normalize", a.normalize);
    o.flag("reduceNoise", a.reduce_noise);
    o.flag("echoCancellation", a.echo_cancellation);
    o.flag("voiceMode", a.voice_mode);
    o.number("durationMs", a.duration_ms);
    o.numbers("clicks", a.clicks);
    o.w.key("music");
    if (a.music) {
        o.w.begin_object();
        o.text("path", a.music->path);
        o.number("volume", a.music->volume);
        // Gains without times: the reader gets each one's time from its index, 100 ms apart, so
        // none may be left out.
        o.numbers("duckGains", a.music->duck_gains);
        o.w.end_object();
    } else {
        o.w.null();
    }
    o.w.end_object();
}

// An empty list still gives an array. Captions that are switched on but have no cue left after the
// cuts are thus [], while captions that are not burned in are null.
void write_captions(Out& o, const std::vector<RetimedCue>& cues)
{
    o.w.begin_array();
    for (const RetimedCue& cue : cues) {
        o.w.begin_object();
        o.number("startMs", cue.start_ms);
        o.number("endMs", cue.end_ms);
        o.text("text", cue.text);
        o.w.end_object();
    }
    o.w.end_array();
}

} // namespace

pellix_core::Result<std::string> export_job_text(const ExportJob& job)
{
    Out o;
    o.w.begin_object();
    o.text("media", job.media);
    o.w.key("webcam");
    if (job.webcam)
        o.w.string(*job.webcam);
    else
        o.w.null();
    o.text("output", job.output);
    o.text("format", name(job.format));
    o.w.key("fps");
    o.w.integer(std::uint64_t{job.fps});
    o.w.key("bitrate");
    // Written as an integer, which keeps all 64 bits; a double would lose digits above 2^53.
    o.w.integer(job.bitrate);
    o.w.key("layout");
    write_layout(o, job.layout);
    o.w.key("style");
    write_style(o, job.style);
    o.w.key("frames");
    o.w.begin_array();
    // Frames are appended to the text one by one, in output order; a frame carries no number of
    // its own, only its recording time.
    for (const JobFrame& frame : job.frames)
        write_frame(o, frame);
    o.w.end_array();
    o.w.key("audio");
    if (job.audio)
        write_audio(o, *job.audio);
    else
        o.w.null();
    o.w.key("captions");
    if (job.captions)
        write_captions(o, *job.captions);
    else
        o.w.null();
    o.w.end_object();
    // Finishing uses up the writer, so nothing may be written after it. This is the one place
    // where an earlier failure is seen.
    auto text = std::move(o.w).finish();
    if (!text)
        return std::unexpected(std::move(text).error());
    // The text can be very large, so it is moved into the result and not copied.
    return std::move(*text);
}

} // namespace pellix_export::job
