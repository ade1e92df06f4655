#pragma once

// How big the exported picture is, how often it changes and how many bits it gets: the frame
// rate, the canvas size (the fixed height of the resolution applies to the canvas's shorter
// side), where the screen content sits on the canvas, and the bit rate.

#include <cstdint>

#include "pellix_core/domain/editor_style.hpp"
#include "pellix_core/domain/export.hpp"
#include "pellix_export/job/export_job.hpp"

namespace pellix_export::job {

struct OutputGeometry {
    std::uint32_t fps = 1;
    JobLayout layout;
    std::uint64_t bitrate = 0;

    friend bool operator==(const OutputGeometry&, const OutputGeometry&) = default;
};

// The settings' rate, at most 15 for GIF and 120 otherwise, 0 taken as 1.
std::uint32_t output_fps(const pellix_core::domain::exporting::ExportSettings& settings);

// From the source movie's natural size (both above 0) and the style's aspect, padding, crop and
// corner radius.
OutputGeometry output_geometry(const pellix_core::domain::exporting::ExportSettings& settings,
    std::uint32_t source_width, std::uint32_t source_height, const pellix_core::domain::editor::Style& style);

} // namespace pellix_export::job
