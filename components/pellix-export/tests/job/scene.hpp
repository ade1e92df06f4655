#pragma once

// Everything one export gathers, with plain defaults that rows of a table change: a 1920×1080
// recording of 10 s, kept whole at speed 1, exported as 1080p MP4 at 30 fps in standard
// quality, with a system audio track and a short motion plan.

#include <optional>
#include <vector>

#include "pellix_export/job/build_export_job.hpp"

namespace pellix_export::job {

struct Scene {
    pellix_core::domain::editor::EditorProject project;
    pellix_core::domain::editor::PreviewPlan samples;
    pellix_core::domain::exporting::ExportSettings settings;
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::optional<std::string> camera = "/r/webcam.mov";
    std::vector<pellix_core::domain::editor::AudioTrackKind> tracks{pellix_core::domain::editor::AudioTrackKind::System};
    std::vector<std::uint32_t> clicks;
    std::vector<pellix_render::service::VoiceSpan> speech;
    std::optional<std::vector<pellix_core::domain::transcript::CaptionCue>> cues;

    Scene();
    JobInputs inputs() const;
};

} // namespace pellix_export::job
