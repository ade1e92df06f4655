/*
 * Lays out the editor document as nested tables, from the whole project down to single zooms,
 * cuts, masks and the music. Each record lists its keys with the members they fill, a variant
 * lists its alternatives and an enum its names. Reading and writing rest on the same tables, so a
 * changed key also affects documents already saved. How strictly a missing key is treated differs
 * between records: the audio mix fills gaps from its defaults, while most others insist on their
 * `required` keys.
 */
#pragma once

// JSON forms and descriptions of the editor document's records.

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_style_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::json {

inline constexpr std::string_view editor_project_module = "pellix_core::domain::editor";

template <>
struct Schema<domain::editor::zoom_focus::Point> {
    using Point = domain::editor::zoom_focus::Point;
    // `Point` has no `info` of its own; its description is given where `ZoomFocus` lists it as an
    // alternative.
    static constexpr auto fields = std::tuple{
        required("x", &Point::x),
        required("y", &Point::y),
    };
};

template <>
struct TaggedSchema<domain::editor::ZoomFocus> {
    static constexpr TypeInfo info{"ZoomFocus", editor_project_module};
    // An alternative added to the `ZoomFocus` variant needs an entry here as well. `Cursor` has no
    // members, so only `Point` has a field table.
    static constexpr auto variants = std::tuple{
        alternative<domain::editor::zoom_focus::Cursor>("Cursor", " Follow the (smoothed) cursor."),
        alternative<domain::editor::zoom_focus::Point>("Point", " Hold on a fixed point."),
    };
};

template <>
struct Schema<domain::editor::ZoomRegion> {
    using ZoomRegion = domain::editor::ZoomRegion;
    static constexpr TypeInfo info{"ZoomRegion", editor_project_module};
    // `loupe` alone may be missing, which means an ordinary zoom of the frame. The struct's
    // initial `scale` of 2 does not replace a missing key.
    static constexpr auto fields = std::tuple{
        required("start_ms", &ZoomRegion::start_ms),
        required("end_ms", &ZoomRegion::end_ms),
        required("scale", &ZoomRegion::scale),
        required("focus", &ZoomRegion::focus),
        defaulted("loupe", &ZoomRegion::loupe, " Magnify in a round loupe at the focus instead of zooming the frame."),
    };
};

template <>
struct Schema<domain::editor::ZoomSettings> {
    using ZoomSettings = domain::editor::ZoomSettings;
    static constexpr TypeInfo info{"ZoomSettings", editor_project_module};
    // The key is `auto`, a reserved word in C++, so the member has to carry another name.
    static constexpr auto fields = std::tuple{
        required(
            "auto", &ZoomSettings::automatic, " Regions were generated from clicks (and may since have been edited)."),
        required("default_scale", &ZoomSettings::default_scale),
        required("regions", &ZoomSettings::regions),
    };
};

template <>
struct Schema<domain::editor::ClipSegment> {
    using ClipSegment = domain::editor::ClipSegment;
    static constexpr TypeInfo info{"ClipSegment", editor_project_module};
    // Times are source time, so speed does not alter them: a segment from 6000 to 10000 at speed 2
    // plays for 2 seconds. After a segment from 0 to 4000, it leaves the 2 seconds between them
    // cut.
    static constexpr auto fields = std::tuple{
        required("start_ms", &ClipSegment::start_ms),
        required("end_ms", &ClipSegment::end_ms),
        required("speed", &ClipSegment::speed, " Playback speed: 1 is normal, 2 is twice as fast."),
    };
};

template <>
struct Schema<domain::editor::Music> {
    using Music = domain::editor::Music;
    static constexpr TypeInfo info{"Music", editor_project_module, " Background music, looped to the video's length."};
    // Once a music object is present it must be complete: the struct's volume of 0.5 and `duck` of
    // `true` serve code that builds a `Music`, not a document lacking those keys.
    static constexpr auto fields = std::tuple{
        required("path", &Music::path, " The audio file (copied into the recording's bundle)."),
        required("name", &Music::name, " Display name of the original file."),
        required("volume", &Music::volume, " 0–1."),
        required("duck", &Music::duck, " Turn the music down while someone speaks."),
    };
};

template <>
struct Schema<domain::editor::AudioMix> {
    using AudioMix = domain::editor::AudioMix;
    static constexpr TypeInfo info{
        "AudioMix", editor_project_module, " Per-track levels and clean-up, applied when exporting."};
    static constexpr auto fields = std::tuple{
        required("system_volume", &AudioMix::system_volume, " 0 mutes; 1 is as recorded; up to 2 boosts."),
        required("mic_volume", &AudioMix::mic_volume),
        required("normalize", &AudioMix::normalize, " Even out loudness to a standard level."),
        required("reduce_noise", &AudioMix::reduce_noise, " Voice isolation on the microphone."),
        required("echo_cancellation", &AudioMix::echo_cancellation,
            " Removes call audio the mic picked up from the speakers, using the\n"
            " system track as the reference."),
        optional("music", &AudioMix::music, " A music bed under the whole video."),
        required("voice_mode", &AudioMix::voice_mode,
            " Narration polish on the mic: noise removal, rumble filter, presence\n"
            " and compression for an even, clear voice."),
    };
    // Lets absent keys take their values from a default `AudioMix`, even though they are listed as
    // `required`. An object holding only `mic_volume` 1.5 therefore reads with `system_volume` 1,
    // `normalize` on and no music. Without this flag, such a partial mix would not read.
    static constexpr bool container_default = true;
};

template <>
struct EnumSchema<domain::editor::MaskKind> {
    using MaskKind = domain::editor::MaskKind;
    static constexpr TypeInfo info{"MaskKind", editor_project_module};
    // These texts are what saved masks contain, so an enumerator can be renamed in C++ as long as
    // its text here stays the same.
    static constexpr std::array variants{
        enum_variant(MaskKind::Blur, "Blur", " Hide what's there (passwords, emails…)."),
        enum_variant(MaskKind::Highlight, "Highlight", " Dim everything else to draw the eye."),
    };
};

template <>
struct Schema<domain::editor::Mask> {
    using Mask = domain::editor::Mask;
    static constexpr TypeInfo info{"Mask", editor_project_module,
        " An area of the recording (fractions of its size, top-left origin) that is\n"
        " blurred or highlighted from `start_ms` to `end_ms`."};
    // `rect` uses the fractions of `Crop`, independent of the recording's resolution: `x` 0.25
    // with `w` 0.5 covers the middle half of the width, pixels 480 to 1440 of 1920.
    static constexpr auto fields = std::tuple{
        required("start_ms", &Mask::start_ms),
        required("end_ms", &Mask::end_ms),
        required("kind", &Mask::kind),
        required("rect", &Mask::rect),
    };
};

template <>
struct Schema<domain::editor::EditorProject> {
    using EditorProject = domain::editor::EditorProject;
    static constexpr TypeInfo info{"EditorProject", editor_project_module};
    // A document without `audio` or `masks` still opens, with the default mix and no masks. The
    // other four keys must be present, `version` included, although its number is not compared
    // with anything.
    static constexpr auto fields = std::tuple{
        required("version", &EditorProject::version),
        required("style", &EditorProject::style),
        required("zoom", &EditorProject::zoom),
        required("segments", &EditorProject::segments,
            " Kept parts of the recording, in order. Gaps between them are cuts;\n"
            " the first start and last end are the trim points."),
        defaulted("audio", &EditorProject::audio),
        defaulted("masks", &EditorProject::masks, " Blurred or highlighted areas of the recording, in source time."),
    };
};

} // namespace pellix_core::json
