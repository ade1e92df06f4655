/*
 * Compile-time tables connect the editor's style structs and enums to JSON by specialising the
 * templates that json.hpp supplies. Enum tables pair enumerators with names, struct tables pair
 * keys with pointers to members, and the background variant has a tagged table that names its
 * alternatives. The tables nest the way the records do: a preset holds a style, and the style
 * holds the cursor, camera, keys and captions records. Everything is constexpr, so there is no
 * run-time state. C++ requires a specialisation to be declared before the first use that would
 * instantiate the general template, so code that converts a style must include this header first.
 */
#pragma once

// JSON forms and descriptions of the style records.

#include "pellix_core/domain/editor_style.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::json {

// Shared by the TypeInfo entries below so that the types report one module. `inline` gives every
// translation unit that includes the header the same object.
inline constexpr std::string_view editor_style_module = "pellix_core::domain::editor";

// These ratios fix the frame's shape, not its size. With a shorter side of 1080 pixels, Wide is
// 1920×1080, Vertical 1080×1920, Square 1080×1080 and Classic 1440×1080. Auto has no ratio of its
// own, so its shape can differ from one recording to the next.
template <>
struct EnumSchema<domain::editor::AspectRatio> {
    using AspectRatio = domain::editor::AspectRatio;
    static constexpr TypeInfo info{
        "AspectRatio", editor_style_module, " Output shape. `Auto` follows the recording plus padding."};
    // The array's length is deduced from the entries, and deduction needs them all to have one
    // type, so entries with and without a description can mix. Nothing in this table ties its
    // length to the enum: a new enumerator also needs a line here. The names are separate text, so
    // renaming an enumerator in C++ does not change them.
    static constexpr std::array variants{
        enum_variant(AspectRatio::Auto, "Auto"),
        enum_variant(AspectRatio::Wide, "Wide", " 16:9, e.g. YouTube."),
        enum_variant(AspectRatio::Vertical, "Vertical", " 9:16, e.g. Reels, Shorts, TikTok."),
        enum_variant(AspectRatio::Square, "Square", " 1:1."),
        enum_variant(AspectRatio::Classic, "Classic", " 4:3."),
    };
};

template <>
struct Schema<domain::editor::background::Solid> {
    using Solid = domain::editor::background::Solid;
    // Solid, Gradient and Image have no TypeInfo of their own. They are the bodies of Background's
    // alternatives, and the tagged table below gives their names and descriptions.
    static constexpr auto fields = std::tuple{required("color", &Solid::color)};
};

template <>
struct Schema<domain::editor::background::Gradient> {
    using Gradient = domain::editor::background::Gradient;
    // The entries are held in a tuple because pointers to members of different types are different
    // types themselves, which an array could not hold. The unit and direction of `angle` are
    // described on the Gradient alternative, not here.
    static constexpr auto fields = std::tuple{
        required("from", &Gradient::from),
        required("to", &Gradient::to),
        required("angle", &Gradient::angle),
    };
};

template <>
struct Schema<domain::editor::background::Image> {
    using Image = domain::editor::background::Image;
    // `path` has to be given, while `blur` is marked as having a default. The 0–1 range of `blur`
    // appears only in the description on the Image alternative; the entry itself carries no bound.
    static constexpr auto fields = std::tuple{
        required("path", &Image::path),
        defaulted("blur", &Image::blur),
    };
};

// A background is exactly one of several shapes, so its table pairs a tag with a type instead of
// listing keys. The fields of the chosen shape come from that type's own Schema above.
template <>
struct TaggedSchema<domain::editor::Background> {
    static constexpr TypeInfo info{"Background", editor_style_module};
    // Each alternative names its C++ type explicitly, so the tag is tied to the type and not to a
    // position in this list. None has a tag but no field table in this header. A new kind of
    // background needs a line here and, if it has fields, a Schema of its own.
    static constexpr auto variants = std::tuple{
        alternative<domain::editor::background::None>("None"),
        alternative<domain::editor::background::Solid>("Solid"),
        alternative<domain::editor::background::Gradient>(
            "Gradient", " Linear gradient; `angle` in degrees, CSS convention."),
        alternative<domain::editor::background::Image>("Image",
            " A picture filling the frame (a system wallpaper or your own), prepared\n"
            " as a JPEG in Pellix's backgrounds folder. `blur` is 0–1."),
    };
};

template <>
struct Schema<domain::editor::Crop> {
    using Crop = domain::editor::Crop;
    static constexpr TypeInfo info{
        "Crop", editor_style_module, " A rectangle of the recording, in fractions of its size (top-left origin)."};
    // Fractions keep the crop independent of the recording's pixel size. For a recording 2000
    // pixels wide, x = 0.25 and w = 0.5 select the pixels from 500 to 1500. `w` and `h` are sizes,
    // not the far edges, so the rectangle stays inside the picture only while x + w and y + h are
    // at most 1; these entries carry no such check.
    static constexpr auto fields = std::tuple{
        required("x", &Crop::x),
        required("y", &Crop::y),
        required("w", &Crop::w),
        required("h", &Crop::h),
    };
};

template <>
struct EnumSchema<domain::editor::CursorLook> {
    using CursorLook = domain::editor::CursorLook;
    static constexpr TypeInfo info{"CursorLook", editor_style_module};
    // This chooses which cursor is drawn. Its size, smoothing and visibility are separate fields
    // of CursorStyle.
    static constexpr std::array variants{
        enum_variant(CursorLook::Macos, "Macos", " The real system cursors."),
        enum_variant(CursorLook::Dot, "Dot", " A small filled dot."),
        enum_variant(CursorLook::Outline, "Outline", " A ring."),
    };
};

template <>
struct EnumSchema<domain::editor::CameraShape> {
    using CameraShape = domain::editor::CameraShape;
    static constexpr TypeInfo info{"CameraShape", editor_style_module};
    static constexpr std::array variants{
        enum_variant(CameraShape::Circle, "Circle"),
        enum_variant(CameraShape::Rounded, "Rounded"),
        enum_variant(CameraShape::Square, "Square"),
    };
};

template <>
struct EnumSchema<domain::editor::Corner> {
    using Corner = domain::editor::Corner;
    // The four corners form mirrored pairs, which matters when the camera bubble moves: the
    // preview's `camera_flip` runs from the chosen corner at 0 to its mirrored one at 1.
    static constexpr TypeInfo info{"Corner", editor_style_module};
    static constexpr std::array variants{
        enum_variant(Corner::TopLeft, "TopLeft"),
        enum_variant(Corner::TopRight, "TopRight"),
        enum_variant(Corner::BottomLeft, "BottomLeft"),
        enum_variant(Corner::BottomRight, "BottomRight"),
    };
};

template <>
struct EnumSchema<domain::editor::CameraLayout> {
    using CameraLayout = domain::editor::CameraLayout;
    static constexpr TypeInfo info{
        "CameraLayout", editor_style_module, " How the camera and the screen share the frame."};
    // Only Overlay describes a bubble in a corner. In Camera and Screen one of the two pictures is
    // left out altogether, so a layout decides what is shown as well as where.
    static constexpr std::array variants{
        enum_variant(CameraLayout::Overlay, "Overlay", " A bubble in a corner over the screen."),
        enum_variant(CameraLayout::Split, "Split", " Screen and camera side by side."),
        enum_variant(CameraLayout::Camera, "Camera", " Only the camera, filling the frame."),
        enum_variant(CameraLayout::Screen, "Screen", " Only the screen."),
    };
};

template <>
struct EnumSchema<domain::editor::KeysPosition> {
    using KeysPosition = domain::editor::KeysPosition;
    static constexpr TypeInfo info{"KeysPosition", editor_style_module};
    static constexpr std::array variants{
        enum_variant(KeysPosition::Top, "Top"),
        enum_variant(KeysPosition::Bottom, "Bottom"),
    };
};

template <>
struct EnumSchema<domain::editor::CaptionLook> {
    using CaptionLook = domain::editor::CaptionLook;
    static constexpr TypeInfo info{"CaptionLook", editor_style_module};
    static constexpr std::array variants{
        enum_variant(CaptionLook::Pill, "Pill", " White text on a dark rounded box."),
        enum_variant(CaptionLook::Shadow, "Shadow", " Bold white text with a soft shadow, no box."),
    };
};

template <>
struct Schema<domain::editor::CursorStyle> {
    using CursorStyle = domain::editor::CursorStyle;
    static constexpr TypeInfo info{"CursorStyle", editor_style_module};
    // The first five fields are required and the last four are marked as defaulted, one by one,
    // because this record does not set `container_default` as the camera, keys and caption records
    // do. A field added here therefore needs its own choice between `required` and `defaulted`.
    // `size` is a base value that each preview frame multiplies by its cursor sample's `scale`:
    // 1.5 with a scale of 0.8 draws at 1.2 times the normal size.
    static constexpr auto fields = std::tuple{
        required("visible", &CursorStyle::visible),
        required("size", &CursorStyle::size, " 1 is the normal system size."),
        required("smoothing", &CursorStyle::smoothing, " 0 follows the raw pointer; 1 is very smooth."),
        required("hide_when_idle", &CursorStyle::hide_when_idle),
        required("click_effect", &CursorStyle::click_effect),
        defaulted("motion_blur", &CursorStyle::motion_blur, " Blur the cursor along fast movements."),
        defaulted("loop_position", &CursorStyle::loop_position,
            " Glide back to where the cursor started at the end, so the video loops seamlessly."),
        defaulted("click_sound", &CursorStyle::click_sound, " A soft click sound on every click."),
        defaulted("look", &CursorStyle::look),
    };
};

template <>
struct Schema<domain::editor::CameraStyle> {
    using CameraStyle = domain::editor::CameraStyle;
    static constexpr TypeInfo info{"CameraStyle", editor_style_module, " Webcam bubble over the recording."};
    // Sizes are relative to the output's shorter side, so the bubble keeps its proportion in wide
    // and tall frames: 0.25 gives 270 pixels for both 1920×1080 and 1080×1920. The description on
    // `brightness` also covers the grading fields that follow it, with `sharpen` the exception,
    // since it runs from 0 to 1 and has no negative side. Keep those entries together, or the
    // shared text loses its meaning.
    static constexpr auto fields = std::tuple{
        required("visible", &CameraStyle::visible),
        required("shape", &CameraStyle::shape),
        required("size", &CameraStyle::size, " Fraction of the output's shorter side."),
        required("position", &CameraStyle::position),
        required("mirror", &CameraStyle::mirror, " Mirror like a selfie camera."),
        required("shrink_on_zoom", &CameraStyle::shrink_on_zoom,
            " Get smaller while zoomed in, so it covers less of the detail."),
        required(
            "avoid_cursor", &CameraStyle::avoid_cursor, " Slide to the opposite corner while the cursor is under it."),
        required("layout", &CameraStyle::layout),
        required("hide_when_silent", &CameraStyle::hide_when_silent,
            " Shrink the bubble away while nobody speaks for a while."),
        required("remove_background", &CameraStyle::remove_background,
            " Show only the person, without the room behind them."),
        required(
            "follow_face", &CameraStyle::follow_face, " Keep the face centred in the bubble as the speaker moves."),
        required("brightness", &CameraStyle::brightness,
            " Colour grading, each -1 to 1 with 0 leaving the picture as shot."),
        required("contrast", &CameraStyle::contrast),
        required("saturation", &CameraStyle::saturation),
        required("warmth", &CameraStyle::warmth, " Positive is warmer (more orange), negative cooler (more blue)."),
        required("sharpen", &CameraStyle::sharpen, " 0 to 1."),
    };
    // Set on the record as a whole, in contrast to the per-field `defaulted` used by CursorStyle.
    // The records that set it are the ones Style enters with `defaulted` as `camera`, `keys` and
    // `captions`.
    static constexpr bool container_default = true;
};

template <>
struct Schema<domain::editor::KeysStyle> {
    using KeysStyle = domain::editor::KeysStyle;
    static constexpr TypeInfo info{"KeysStyle", editor_style_module, " On-screen keyboard shortcuts."};
    // Every entry is written with `required`, so the default handling of this record rests on the
    // `container_default` flag below and not on its fields.
    static constexpr auto fields = std::tuple{
        required("visible", &KeysStyle::visible),
        required("size", &KeysStyle::size),
        required("position", &KeysStyle::position),
    };
    static constexpr bool container_default = true;
};

template <>
struct Schema<domain::editor::CaptionStyle> {
    using CaptionStyle = domain::editor::CaptionStyle;
    static constexpr TypeInfo info{"CaptionStyle", editor_style_module, " How burned-in captions look."};
    // `size` is a multiplier around 1, unlike the camera's `size`, which is a fraction of the
    // output. The two share a key name but not a unit.
    static constexpr auto fields = std::tuple{
        required("look", &CaptionStyle::look),
        required("size", &CaptionStyle::size, " 1 is the normal size."),
        required("position", &CaptionStyle::position),
        required("highlight_words", &CaptionStyle::highlight_words, " Colour each word as it's spoken."),
    };
    static constexpr bool container_default = true;
};

template <>
struct Schema<domain::editor::Style> {
    using Style = domain::editor::Style;
    static constexpr TypeInfo info{"Style", editor_style_module};
    // Lengths here do not share one base, so equal numbers give different distances. A `padding`
    // of 0.1 in an output 1920 pixels wide is 192 pixels, while a `corner_radius` of 0.02 on a
    // recording 1600 pixels wide is 32. The three later shadow fields refine `shadow` and are
    // defaulted where `shadow` itself is required. `inset_color` has a visible effect only when
    // `inset` is above 0, because it fills that margin.
    static constexpr auto fields = std::tuple{
        defaulted("aspect", &Style::aspect),
        required("background", &Style::background),
        required("padding", &Style::padding, " Space around the recording, as a fraction of the output width."),
        required("corner_radius", &Style::corner_radius, " Corner radius as a fraction of the recording's width."),
        required("shadow", &Style::shadow, " Drop shadow strength, 0–1."),
        defaulted(
            "shadow_angle", &Style::shadow_angle, " Direction the shadow falls, in degrees (90 = straight down)."),
        defaulted("shadow_distance", &Style::shadow_distance, " How far the shadow falls, 0–1."),
        defaulted("shadow_softness", &Style::shadow_softness, " Blur of the shadow's edge, 0–1."),
        defaulted("inset", &Style::inset,
            " Margin between the recording and its rounded frame, as a fraction of\n"
            " the frame (0 = none); the margin is filled with `inset_color`."),
        defaulted("inset_color", &Style::inset_color),
        defaulted("device_frame", &Style::device_frame,
            " Draw a phone around the recording (for iPhone and iPad recordings)."),
        defaulted("crop", &Style::crop, " The part of the recording to show."),
        required("cursor", &Style::cursor),
        defaulted("camera", &Style::camera),
        defaulted("keys", &Style::keys),
        defaulted("captions", &Style::captions),
    };
};

template <>
struct Schema<domain::editor::StylePreset> {
    using StylePreset = domain::editor::StylePreset;
    static constexpr TypeInfo info{
        "StylePreset", editor_style_module, " A saved look the user can apply to any recording."};
    // The preset wraps a whole style under its own key, so the style's fields never mix with
    // `name`. Whatever Style marks as required or defaulted holds for a saved preset too.
    static constexpr auto fields = std::tuple{
        required("name", &StylePreset::name),
        required("style", &StylePreset::style),
    };
};

} // namespace pellix_core::json
