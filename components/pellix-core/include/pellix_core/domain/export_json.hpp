/*
 * Tables describe the options of one export for JSON: three enums and the settings record that
 * uses them. The settings' serialize and deserialize functions, declared in export.hpp, work with
 * the fields listed here. The tables fix names and which keys are needed but set no limits on
 * values, so a frame rate that reads correctly can still be refused later by the export engine.
 */
#pragma once

// JSON forms and descriptions of the export options.

#include "pellix_core/domain/export.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::json {

// Ends in `export` although the C++ namespace is `exporting`. This is only text, so the keyword is
// allowed here.
inline constexpr std::string_view export_settings_module = "pellix_core::domain::export";

template <>
struct EnumSchema<domain::exporting::ExportFormat> {
    using ExportFormat = domain::exporting::ExportFormat;
    static constexpr TypeInfo info{"ExportFormat", export_settings_module};
    // The format can override other options. A GIF asked for at 60 frames per second is still
    // limited to 15, and its picture to 960 pixels.
    static constexpr std::array variants{
        enum_variant(ExportFormat::Mp4, "Mp4", " H.264 MP4: plays everywhere."),
        enum_variant(ExportFormat::Mov, "Mov", " HEVC QuickTime: smaller files, best on Apple devices."),
        enum_variant(ExportFormat::Gif, "Gif", " Animated GIF, capped at 960 px and 15 fps."),
    };
};

template <>
struct EnumSchema<domain::exporting::ExportResolution> {
    using ExportResolution = domain::exporting::ExportResolution;
    static constexpr TypeInfo info{"ExportResolution", export_settings_module, " Size of the output's shorter side."};
    // The number is the shorter side, so the other side follows from the aspect ratio: P1080 gives
    // 1920×1080 for a 16:9 frame and 1080×1920 for 9:16. Source has no number, and its size
    // depends on the recording.
    static constexpr std::array variants{
        enum_variant(ExportResolution::P720, "P720"),
        enum_variant(ExportResolution::P1080, "P1080"),
        enum_variant(ExportResolution::P1440, "P1440"),
        enum_variant(ExportResolution::P2160, "P2160"),
        enum_variant(ExportResolution::Source, "Source", " As recorded (capped at 4K)."),
    };
};

template <>
struct EnumSchema<domain::exporting::ExportQuality> {
    using ExportQuality = domain::exporting::ExportQuality;
    static constexpr TypeInfo info{"ExportQuality", export_settings_module};
    static constexpr std::array variants{
        enum_variant(ExportQuality::Standard, "Standard", " Smaller files for sharing."),
        enum_variant(ExportQuality::High, "High"),
        enum_variant(ExportQuality::Max, "Max", " Near-lossless; large files."),
    };
};

template <>
struct Schema<domain::exporting::ExportSettings> {
    using ExportSettings = domain::exporting::ExportSettings;
    static constexpr TypeInfo info{"ExportSettings", export_settings_module};
    // `burn_in_captions` holds one language, since its captions become part of the picture,
    // whereas `caption_files` is a single switch covering every caption language. The two are
    // independent, so an export can have either, both or neither.
    static constexpr auto fields = std::tuple{
        required("format", &ExportSettings::format),
        required("resolution", &ExportSettings::resolution),
        required("fps", &ExportSettings::fps),
        required("quality", &ExportSettings::quality),
        optional(
            "burn_in_captions", &ExportSettings::burn_in_captions, " Caption language to draw onto the video, if any."),
        required("caption_files", &ExportSettings::caption_files,
            " Also write `.srt` files next to the video for every caption language."),
    };
};

} // namespace pellix_core::json
