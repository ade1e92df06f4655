/*
 * Tables give JSON keys and descriptions to the records that the back end hands to the editor.
 * They form two trees: a preview plan holds frame samples, which hold the cursor, ripple and key
 * samples, and the editor state holds the recording, the project and the audio track kinds. The
 * recording and project tables come from the included headers. Since these records are only
 * written, a key or name changed here has to be changed in the web interface that consumes it as
 * well.
 */
#pragma once

#include "pellix_core/domain/editor_project_json.hpp"
#include "pellix_core/domain/editor_view.hpp"
#include "pellix_core/domain/recording_json.hpp"

namespace pellix_core::json {

template <>
struct Schema<domain::editor::CursorSample> {
    using CursorSample = domain::editor::CursorSample;
    static constexpr TypeInfo info{"CursorSample", "pellix_core::domain::editor"};
    // `scale` is relative to the style's cursor size, not a size in itself, so a consumer has to
    // multiply the two. `kind` is free text and not an enum, so this table does not limit the
    // shapes it can name.
    static constexpr auto fields = std::tuple{
        required("x", &CursorSample::x),
        required("y", &CursorSample::y),
        required("scale", &CursorSample::scale, " Multiplies `CursorStyle::size`; dips while the button is held."),
        required("opacity", &CursorSample::opacity),
        required("kind", &CursorSample::kind, " Cursor shape: \"arrow\", \"ibeam\", \"pointer\", …"),
    };
};

template <>
struct Schema<domain::editor::Ripple> {
    using Ripple = domain::editor::Ripple;
    static constexpr TypeInfo info{
        "Ripple", "pellix_core::domain::editor", " Expanding ring where a click happened; `progress` runs 0 → 1."};
    // A ripple carries only its place and its progress. Its age is already worked out as
    // `progress`, so the drawing side needs no click time: 0.5 is halfway through the ring's
    // growth.
    static constexpr auto fields = std::tuple{
        required("x", &Ripple::x),
        required("y", &Ripple::y),
        required("progress", &Ripple::progress),
    };
};

template <>
struct Schema<domain::editor::KeySample> {
    using KeySample = domain::editor::KeySample;
    static constexpr TypeInfo info{"KeySample", "pellix_core::domain::editor"};
    // This record describes a shortcut that is on screen. A frame without one has an empty
    // optional in its `keys` member instead of a sample with empty text.
    static constexpr auto fields = std::tuple{
        required("text", &KeySample::text),
        required("opacity", &KeySample::opacity),
    };
};

template <>
struct Schema<domain::editor::FrameSample> {
    using FrameSample = domain::editor::FrameSample;
    static constexpr TypeInfo info{"FrameSample", "pellix_core::domain::editor",
        " Motion for one preview frame, computed in the back end so preview and export agree."};
    // `cursor` and `keys` go through the `optional` helper of this namespace because their members
    // are std::optional, while `ripples` is a vector and uses emptiness to say that there are
    // none. In the defaulted fields the struct's initial values mean no effect: flip 0 keeps the
    // camera in its own corner, 0.5 and 0.5 centre the crop, and a loupe of 1 magnifies nothing.
    // These keys repeat for each frame, so a longer key or an extra field adds up over a long
    // recording.
    static constexpr auto fields = std::tuple{
        required("t", &FrameSample::t, " Source time in ms."),
        required("zoom", &FrameSample::zoom),
        required("focus_x", &FrameSample::focus_x, " Centre of the visible part of the frame (0–1)."),
        required("focus_y", &FrameSample::focus_y),
        optional("cursor", &FrameSample::cursor),
        required("ripples", &FrameSample::ripples),
        optional("keys", &FrameSample::keys, " Keyboard shortcut being shown, if any."),
        required("camera_scale", &FrameSample::camera_scale, " Webcam size multiplier (shrinks while zoomed in)."),
        defaulted("camera_flip", &FrameSample::camera_flip,
            " 0 = the camera's own corner, 1 = the mirrored corner (moved out of the\n"
            " cursor's way); in between while it slides."),
        defaulted("face_x", &FrameSample::face_x,
            " Centre of the camera crop in the webcam picture (0–1): the face when\n"
            " following it, otherwise the middle."),
        defaulted("face_y", &FrameSample::face_y),
        defaulted("loupe", &FrameSample::loupe, " Loupe magnification (1 = no loupe) and where it looks (0–1)."),
        defaulted("loupe_x", &FrameSample::loupe_x),
        defaulted("loupe_y", &FrameSample::loupe_y),
    };
};

template <>
struct Schema<domain::editor::PreviewPlan> {
    using PreviewPlan = domain::editor::PreviewPlan;
    static constexpr TypeInfo info{"PreviewPlan", "pellix_core::domain::editor"};
    // The spacing has to travel with the frames, because it turns a time into an index. With an
    // interval of 20 ms, time 105 gives ⌊105 / 20⌋ = 5, and a time past the end gives the last
    // entry.
    static constexpr auto fields = std::tuple{
        required("interval_ms", &PreviewPlan::interval_ms),
        required("frames", &PreviewPlan::frames),
    };
};

template <>
struct EnumSchema<domain::editor::AudioTrackKind> {
    using AudioTrackKind = domain::editor::AudioTrackKind;
    static constexpr TypeInfo info{"AudioTrackKind", "pellix_core::domain::editor"};
    // The kind says what a track contains, not where it lies in the file; the position comes from
    // the order of `audio_tracks`.
    static constexpr std::array variants{
        enum_variant(AudioTrackKind::System, "System"),
        enum_variant(AudioTrackKind::Microphone, "Microphone"),
    };
};

template <>
struct Schema<domain::editor::EditorState> {
    using EditorState = domain::editor::EditorState;
    static constexpr TypeInfo info{"EditorState", "pellix_core::domain::editor", " What the editor needs to open a recording."};
    // The `has_` flags report what exists for this recording, so the editor can offer only what
    // will work. `has_webcam` and `has_camera_cutout` are separate because the cutout is a second
    // video made from the camera picture. The order of `audio_tracks` must match the movie file:
    // if it holds System and then Microphone, muting the second entry mutes the microphone.
    static constexpr auto fields = std::tuple{
        required("recording", &EditorState::recording),
        required("project", &EditorState::project),
        required("has_cursor", &EditorState::has_cursor,
            " The cursor was recorded separately, so smooth cursor and auto-zoom work."),
        required("has_webcam", &EditorState::has_webcam),
        defaulted("has_camera_cutout", &EditorState::has_camera_cutout,
            " The background-removed camera video has been made."),
        required("has_keys", &EditorState::has_keys),
        required("audio_tracks", &EditorState::audio_tracks,
            " Audio tracks of `recording.mov` in order, so the preview can mute each."),
        defaulted("clicks", &EditorState::clicks,
            " Source times (ms) of the recorded clicks, for click sounds in the preview."),
    };
};

} // namespace pellix_core::json
