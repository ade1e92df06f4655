/*
 * Copies a back-end job into the media module's types, one field at a time. module_form starts at
 * the job itself and passes style, frames and audio to a helper each, which in turn use smaller
 * ones for crops, backgrounds and enum values. Enums end up as the strings their JSON codecs give,
 * and optional parts that are absent stay unset. No state is kept between calls.
 */
#include "job/module_form.hpp"

#include "pellix_core/domain/editor_project_json.hpp"
#include "pellix_core/domain/editor_style_json.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/domain/export_json.hpp"

namespace pellix_export::job {
namespace {

namespace m = pellix_bridge::exporting::job;
namespace editor = pellix_core::domain::editor;

// The string comes from the enum's JSON codec, so no spelling is repeated here and a renamed value
// needs no change in this code. An enum without a Codec that offers name_of does not compile.
template <class E>
std::string name(E value)
{
    return std::string(pellix_core::json::Codec<E>::name_of(value));
}

m::JobStyle::Crop crop_of(const editor::Crop& c)
{
    return {c.x, c.y, c.w, c.h};
}

// Sets only the fields of the alternative held; the others keep the defaults of the module's
// struct. A new kind of background needs its own branch, or its type would stay at the default as
// well.
m::JobStyle::Background background_of(const editor::Background& background)
{
    m::JobStyle::Background out;
    if (std::holds_alternative<editor::background::None>(background)) {
        out.type = "none";
    } else if (auto* solid = std::get_if<editor::background::Solid>(&background)) {
        out.type = "solid";
        out.color = solid->color;
    } else if (auto* gradient = std::get_if<editor::background::Gradient>(&background)) {
        out.type = "gradient";
        out.from = gradient->from;
        out.to = gradient->to;
        out.angle = gradient->angle;
    } else if (auto* image = std::get_if<editor::background::Image>(&background)) {
        out.type = "image";
        out.path = image->path;
        out.blur = image->blur;
    }
    return out;
}

m::JobStyle style_of(const editor::Style& s)
{
    m::JobStyle out;
    out.background = background_of(s.background);
    out.shadow = s.shadow;
    out.shadow_angle = s.shadow_angle;
    out.shadow_distance = s.shadow_distance;
    out.shadow_softness = s.shadow_softness;
    out.inset = s.inset;
    out.inset_color = s.inset_color;
    out.device_frame = s.device_frame;
    out.crop = crop_of(s.crop);
    // Braced lists fill members by position, here and below, so their order must follow the
    // module's structs. Two neighbours of compatible types could be swapped without a compile
    // error.
    out.cursor = {s.cursor.visible, s.cursor.size, s.cursor.click_effect, s.cursor.motion_blur, name(s.cursor.look)};
    const auto& c = s.camera;
    out.camera = m::JobStyle::Camera{c.visible, name(c.shape), c.size, name(c.position), c.mirror, name(c.layout),
        c.brightness, c.contrast, c.saturation, c.warmth, c.sharpen};
    out.keys = m::JobStyle::Keys{s.keys.visible, s.keys.size, name(s.keys.position)};
    out.captions = m::JobStyle::Captions{
        name(s.captions.look), s.captions.size, name(s.captions.position), s.captions.highlight_words};
    return out;
}

// Joins two sources: the motion sample gives zoom, focus, cursor, ripples, keys, camera and loupe,
// while masks and trail lie beside it on the job's frame.
m::JobFrame frame_of(const JobFrame& f)
{
    const editor::FrameSample& s = f.motion;
    m::JobFrame out;
    out.t = s.t;
    for (const FrameMask& mask : f.masks)
        out.masks.push_back({name(mask.kind), crop_of(mask.rect), mask.opacity});
    out.zoom = s.zoom;
    out.focus_x = s.focus_x;
    out.focus_y = s.focus_y;
    // Set only when the sample has a cursor, so a frame without one stays unset and does not turn
    // into a cursor at 0, 0. Trail and keys follow the same rule.
    if (s.cursor)
        out.cursor = m::JobFrame::Cursor{s.cursor->x, s.cursor->y, s.cursor->scale, s.cursor->opacity, s.cursor->kind};
    if (f.trail)
        out.trail = m::JobPoint{f.trail->x, f.trail->y};
    for (const editor::Ripple& r : s.ripples)
        out.ripples.push_back({r.x, r.y, r.progress});
    if (s.keys)
        out.keys = m::JobFrame::Keys{s.keys->text, s.keys->opacity};
    out.camera_scale = s.camera_scale;
    out.camera_flip = s.camera_flip;
    out.face_x = s.face_x;
    out.face_y = s.face_y;
    out.loupe = s.loupe;
    out.loupe_x = s.loupe_x;
    out.loupe_y = s.loupe_y;
    return out;
}

m::JobAudio audio_of(const JobAudio& a)
{
    m::JobAudio out;
    // The times are cast by hand because a braced list rejects an implicit conversion from a
    // run-time integer to double.
    for (const editor::ClipSegment& g : a.segments)
        out.segments.push_back({static_cast<double>(g.start_ms), static_cast<double>(g.end_ms), g.speed});
    for (const editor::AudioTrackKind kind : a.track_kinds)
        out.track_kinds.push_back(name(kind));
    out.system_volume = a.system_volume;
    out.mic_volume = a.mic_volume;
    out.normalize = a.normalize;
    out.reduce_noise = a.reduce_noise;
    out.echo_cancellation = a.echo_cancellation;
    out.voice_mode = a.voice_mode;
    out.duration_ms = a.duration_ms;
    out.clicks = a.clicks;
    if (a.music)
        out.music = m::JobAudio::Music{a.music->path, a.music->volume, a.music->duck_gains};
    return out;
}

} // namespace

m::ExportJob module_form(const ExportJob& job)
{
    m::ExportJob out;
    out.media = job.media;
    out.webcam = job.webcam;
    out.output = job.output;
    out.format = name(job.format);
    out.fps = job.fps;
    out.bitrate = static_cast<std::int64_t>(job.bitrate);
    out.layout = {job.layout.width, job.layout.height, job.layout.x, job.layout.y, job.layout.w, job.layout.h,
        job.layout.radius, job.layout.pad};
    out.style = style_of(job.style);
    for (const JobFrame& frame : job.frames)
        out.frames.push_back(frame_of(frame));
    if (job.audio)
        out.audio = audio_of(*job.audio);
    if (job.captions) {
        // Engages the list before the loop, so captions that are present but have no cues give an
        // empty list, which compares unequal to no captions at all.
        out.captions.emplace();
        for (const RetimedCue& cue : *job.captions)
            out.captions->push_back({cue.start_ms, cue.end_ms, cue.text});
    }
    return out;
}

} // namespace pellix_export::job
