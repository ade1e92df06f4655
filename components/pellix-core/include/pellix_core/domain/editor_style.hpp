#pragma once

// The look of an exported or previewed video, and the looks of its four overlays. A style lives
// in each recording's editor document and, as named presets and the look for new recordings, in
// the settings. Readers and writers check no range and no colour form: values are stored as
// given, and the render service brings them into range when it normalises a project.

#include <string>
#include <string_view>
#include <variant>

#include "pellix_core/json/node.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_core/result.hpp"

namespace pellix_core::domain::editor {

// Output shape. `Auto` follows the recording plus padding.
enum class AspectRatio { Auto, Wide, Vertical, Square, Classic };

namespace background {

struct None {
    friend bool operator==(const None&, const None&) = default;
};

// Colours are texts as the web interface sends them ("#1e1e2e").
struct Solid {
    std::string color;

    friend bool operator==(const Solid&, const Solid&) = default;
};

// Linear gradient; `angle` in degrees, CSS convention.
struct Gradient {
    std::string from;
    std::string to;
    double angle = 0;

    friend bool operator==(const Gradient&, const Gradient&) = default;
};

// A picture prepared as a JPEG in the backgrounds folder; the path is stored unchecked.
struct Image {
    std::string path;
    // 0 to 1.
    double blur = 0;

    friend bool operator==(const Image&, const Image&) = default;
};

} // namespace background

// What fills the frame around the recording.
using Background = std::variant<background::None, background::Solid, background::Gradient, background::Image>;

// A rectangle of the recording in fractions of its width and height, origin top left: the part
// of the recording a style shows, and the area of a mask.
struct Crop {
    double x = 0;
    double y = 0;
    double w = 1;
    double h = 1;

    // Inside the recording and at least a tenth of it in each direction. A size that is not
    // finite becomes the whole recording, a position that is not finite its edge.
    Crop clamped() const;

    friend bool operator==(const Crop&, const Crop&) = default;
};

enum class CursorLook { Macos, Dot, Outline };
enum class CameraShape { Circle, Rounded, Square };
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };
// How the camera and the screen share the frame.
enum class CameraLayout { Overlay, Split, Camera, Screen };
// Also the position of captions.
enum class KeysPosition { Top, Bottom };
enum class CaptionLook { Pill, Shadow };

// The redrawn pointer. Its first five members have no default in JSON: a style always says them.
struct CursorStyle {
    bool visible = true;
    // 1 is the normal size.
    double size = 1;
    // 0 follows the raw pointer; 1 is very smooth.
    double smoothing = 0;
    bool hide_when_idle = false;
    bool click_effect = false;
    bool motion_blur = true;
    bool loop_position = false;
    bool click_sound = false;
    CursorLook look = CursorLook::Macos;

    friend bool operator==(const CursorStyle&, const CursorStyle&) = default;
};

// Webcam bubble over the recording; every member defaults to these values.
struct CameraStyle {
    bool visible = true;
    CameraShape shape = CameraShape::Circle;
    // Fraction of the output's shorter side.
    double size = 0.22;
    Corner position = Corner::BottomRight;
    bool mirror = true;
    bool shrink_on_zoom = true;
    bool avoid_cursor = true;
    CameraLayout layout = CameraLayout::Overlay;
    bool hide_when_silent = false;
    bool remove_background = false;
    bool follow_face = false;
    // Colour grading, each -1 to 1 with 0 leaving the picture as shot.
    double brightness = 0;
    double contrast = 0;
    double saturation = 0;
    double warmth = 0;
    // 0 to 1.
    double sharpen = 0;

    friend bool operator==(const CameraStyle&, const CameraStyle&) = default;
};

// On-screen keyboard shortcuts.
struct KeysStyle {
    bool visible = true;
    double size = 1;
    KeysPosition position = KeysPosition::Bottom;

    friend bool operator==(const KeysStyle&, const KeysStyle&) = default;
};

// How burned-in captions look.
struct CaptionStyle {
    CaptionLook look = CaptionLook::Pill;
    // 1 is the normal size.
    double size = 1;
    KeysPosition position = KeysPosition::Bottom;
    bool highlight_words = false;

    friend bool operator==(const CaptionStyle&, const CaptionStyle&) = default;
};

// "#ffffff", the inset colour of a style that names none.
std::string default_inset_color();

struct Style {
    AspectRatio aspect = AspectRatio::Auto;
    Background background;
    // Fractions of the output width, of the recording's width, and a strength from 0 to 1.
    double padding = 0;
    double corner_radius = 0;
    double shadow = 0;
    // Degrees; 90 falls straight down.
    double shadow_angle = 90;
    double shadow_distance = 0.25;
    double shadow_softness = 0.2;
    // Margin between the recording and its rounded frame, as a fraction of the frame.
    double inset = 0;
    std::string inset_color = default_inset_color();
    bool device_frame = false;
    Crop crop;
    CursorStyle cursor;
    CameraStyle camera;
    KeysStyle keys;
    CaptionStyle captions;

    // All sixteen keys, in declaration order: compact for replies, pretty for files.
    Result<std::string> serialize(json::Layout layout = json::Layout::Compact) const;
    // From JSON text (the settings file, the editor document).
    static Result<Style> deserialize(std::string_view text);
    // From a parsed value (command arguments).
    static Result<Style> from_value(const json::Node& value);

    friend bool operator==(const Style&, const Style&) = default;
};

// A saved look the user can apply to any recording.
struct StylePreset {
    std::string name;
    Style style;

    friend bool operator==(const StylePreset&, const StylePreset&) = default;
};

// The look of a recording that has never been edited, when the settings name no default style:
// an indigo-to-pink gradient, a little padding, soft corners and shadow, and a smooth cursor.
Style start_look();

} // namespace pellix_core::domain::editor
