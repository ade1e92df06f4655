/*
 * Builds an editor document from scratch: one segment over the whole duration at normal speed,
 * zoom regions made from the cursor's clicks, and style and audio taken from the defaults.
 */
#include "pellix_render/zoom/default_project.hpp"

#include "pellix_render/zoom/clicks.hpp"

namespace pellix_render::zoom {

namespace editor = pellix_core::domain::editor;

namespace {

constexpr double default_zoom_scale = 2;

} // namespace

editor::EditorProject default_project(std::uint32_t duration_ms,
    std::optional<std::span<const tracks::CursorEvent>> samples, const editor::ProjectDefaults& defaults)
{
    editor::EditorProject project;
    project.version = 1;
    project.style = defaults.style ? *defaults.style : editor::start_look();
    // Samples without a single click still turn automatic zoom on, with no regions; nullopt leaves
    // it off.
    project.zoom.automatic = samples.has_value();
    project.zoom.default_scale = default_zoom_scale;
    if (samples)
        project.zoom.regions = zoom_regions_from_clicks(cursor_clicks(*samples), duration_ms, default_zoom_scale);
    project.segments = {editor::ClipSegment{.start_ms = 0, .end_ms = duration_ms, .speed = 1}};
    project.audio = defaults.audio;
    project.masks.clear();
    return project;
}

} // namespace pellix_render::zoom
