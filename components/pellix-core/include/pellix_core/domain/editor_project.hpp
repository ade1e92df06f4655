#pragma once

// The editor document of one recording ("editor.json" in its bundle): which parts are kept and
// at what speed, how the view zooms, how the audio is mixed, which areas are masked, and the
// look. Times are milliseconds of source time, before cuts and speed changes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pellix_core/domain/editor_style.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_core/result.hpp"

namespace pellix_core::config {
struct AppSettings;
} // namespace pellix_core::config

namespace pellix_core::domain::editor {

namespace zoom_focus {

// Follow the (smoothed) cursor.
struct Cursor {
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

// Hold on a fixed point, in the coordinates of the motion computation.
struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

} // namespace zoom_focus

// What a zoom follows.
using ZoomFocus = std::variant<zoom_focus::Cursor, zoom_focus::Point>;

struct ZoomRegion {
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    double scale = 2;
    ZoomFocus focus;
    // Magnify in a round loupe at the focus instead of zooming the frame.
    bool loupe = false;

    friend bool operator==(const ZoomRegion&, const ZoomRegion&) = default;
};

struct ZoomSettings {
    // The regions were generated from clicks (and may since have been edited).
    bool automatic = false;
    double default_scale = 2;
    std::vector<ZoomRegion> regions;

    friend bool operator==(const ZoomSettings&, const ZoomSettings&) = default;
};

// A kept part of the recording; gaps between segments are cuts.
struct ClipSegment {
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    // 1 is normal, 2 twice as fast.
    double speed = 1;

    // From a parsed value (command arguments, one list element at a time).
    static Result<ClipSegment> from_value(const json::Node& value);

    friend bool operator==(const ClipSegment&, const ClipSegment&) = default;
};

// Background music, looped to the video's length.
struct Music {
    // The copy inside the recording's bundle.
    std::string path;
    // Display name of the original file.
    std::string name;
    // 0 to 1.
    double volume = 0.5;
    // Turn the music down while someone speaks.
    bool duck = true;

    friend bool operator==(const Music&, const Music&) = default;
};

// Per-track levels and clean-up, applied when exporting. Every member defaults to these values,
// whatever the settings say: the settings' start values reach only a project never saved.
struct AudioMix {
    // 0 mutes, 1 is as recorded, up to 2 boosts.
    double system_volume = 1;
    double mic_volume = 1;
    bool normalize = true;
    bool reduce_noise = false;
    bool echo_cancellation = false;
    std::optional<Music> music;
    bool voice_mode = false;

    friend bool operator==(const AudioMix&, const AudioMix&) = default;
};

enum class MaskKind { Blur, Highlight };

// An area of the recording, blurred or highlighted from `start_ms` to `end_ms`.
struct Mask {
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    MaskKind kind = MaskKind::Blur;
    Crop rect;

    friend bool operator==(const Mask&, const Mask&) = default;
};

struct EditorProject {
    // Every stored or returned project carries 1; a stored number is never checked.
    std::uint32_t version = 1;
    Style style;
    ZoomSettings zoom;
    // Kept parts of the recording, in order; the first start and last end are the trim points.
    std::vector<ClipSegment> segments;
    AudioMix audio;
    std::vector<Mask> masks;

    // Compact for command replies, pretty for "editor.json".
    Result<std::string> serialize(json::Layout layout = json::Layout::Compact) const;
    // From JSON text ("editor.json").
    static Result<EditorProject> deserialize(std::string_view text);
    // From a parsed value (command arguments).
    static Result<EditorProject> from_value(const json::Node& value);

    friend bool operator==(const EditorProject&, const EditorProject&) = default;
};

// The start values the settings give to a recording opened without an editor document.
struct ProjectDefaults {
    // The settings' default style; absent means the built-in start look.
    std::optional<Style> style;
    AudioMix audio;

    // The default style, and the default audio with echo removal as the capture settings ask.
    static ProjectDefaults from_settings(const config::AppSettings& settings);

    friend bool operator==(const ProjectDefaults&, const ProjectDefaults&) = default;
};

// Compact JSON, for the replies that carry a list or the music alone (no music is null).
Result<std::string> serialize_zoom_regions(const std::vector<ZoomRegion>& regions);
Result<std::string> serialize_clip_segments(const std::vector<ClipSegment>& segments);
Result<std::string> serialize_music(const std::optional<Music>& music);

} // namespace pellix_core::domain::editor
