/*
 * Builds a default scene and lends it out as the inputs of a job. inputs passes pointers to the
 * scene's own project and samples, so the scene must outlive what it returns.
 */
#include "job/scene.hpp"

namespace pellix_export::job {

namespace editor = pellix_core::domain::editor;
namespace exporting = pellix_core::domain::exporting;

Scene::Scene()
{
    project.style.background = editor::background::Solid{"#1e1e2e"};
    project.segments = {{0, 10'000, 1}};
    settings.format = exporting::ExportFormat::Mp4;
    settings.resolution = exporting::ExportResolution::P1080;
    settings.fps = 30;
    settings.quality = exporting::ExportQuality::Standard;
    samples.interval_ms = 33;
    for (std::uint32_t i = 0; i < 400; ++i) {
        editor::FrameSample& s = samples.frames.emplace_back();
        s.t = i * 33;
        // Zoom climbs from 1 to 1.9975 at entry 399, so no two entries are alike.
        s.zoom = 1 + i / 400.0;
        s.focus_x = 0.25 + i / 1000.0;
        // Entries 0, 3, 6 and so on have no cursor, which leaves gaps in the plan.
        if (i % 3 != 0)
            s.cursor = editor::CursorSample{i / 400.0, 0.5, 1, 1, "arrow"};
    }
}

JobInputs Scene::inputs() const
{
    JobInputs in;
    in.media_path = "/r/recording.mov";
    in.camera_path = camera;
    in.output_path = "/e/Demo.mp4";
    in.settings = settings;
    in.source_width = width;
    in.source_height = height;
    in.project = &project;
    in.samples = &samples;
    in.track_kinds = tracks;
    in.clicks = clicks;
    in.speech_spans = speech;
    if (cues)
        in.caption_cues = std::span<const pellix_core::domain::transcript::CaptionCue>(*cues);
    return in;
}

} // namespace pellix_export::job
