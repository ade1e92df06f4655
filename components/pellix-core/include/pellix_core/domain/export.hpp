#pragma once

// The options of one export: file format, output size, frame rate, quality, the caption language
// to draw onto the picture and whether caption files go beside the video. The readers put no
// range on the frame rate; the export engine refuses the rates it cannot write.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/json/node.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_core/result.hpp"

// `export` is a keyword, so the module `pellix_core::domain::export` lives in this namespace.
namespace pellix_core::domain::exporting {

enum class ExportFormat {
    // H.264 MP4: plays everywhere.
    Mp4,
    // HEVC QuickTime: smaller files.
    Mov,
    // Animated GIF, capped at 960 px and 15 fps.
    Gif,
};

// Size of the output's shorter side, in pixels for the first four.
enum class ExportResolution { P720, P1080, P1440, P2160, Source };

enum class ExportQuality { Standard, High, Max };

// Every member is required in JSON except the caption language. The member values here are the
// last-used options of fresh settings.
struct ExportSettings {
    ExportFormat format = ExportFormat::Mp4;
    ExportResolution resolution = ExportResolution::P1080;
    std::uint32_t fps = 60;
    ExportQuality quality = ExportQuality::High;
    // A caption language tag; absent draws no captions.
    std::optional<std::string> burn_in_captions;
    bool caption_files = true;

    Result<std::string> serialize(json::Layout layout = json::Layout::Compact) const;
    static Result<ExportSettings> deserialize(std::string_view text);
    static Result<ExportSettings> from_value(const json::Node& value);

    friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

} // namespace pellix_core::domain::exporting
