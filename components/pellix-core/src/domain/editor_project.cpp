/*
 * Moves editor projects and some of their parts between objects and JSON, and derives project
 * defaults from the application settings. The free functions write one part of a project as a text
 * of its own.
 */
#include "pellix_core/domain/editor_project.hpp"

#include "pellix_core/config.hpp"
#include "pellix_core/domain/editor_project_json.hpp"

namespace pellix_core::domain::editor {

Result<ClipSegment> ClipSegment::from_value(const json::Node& value)
{
    return json::read<ClipSegment>(value);
}

Result<std::string> EditorProject::serialize(json::Layout layout) const
{
    return json::to_text(*this, layout);
}

Result<EditorProject> EditorProject::deserialize(std::string_view text)
{
    return json::from_text<EditorProject>(text);
}

Result<EditorProject> EditorProject::from_value(const json::Node& value)
{
    return json::read<EditorProject>(value);
}

ProjectDefaults ProjectDefaults::from_settings(const config::AppSettings& settings)
{
    ProjectDefaults defaults;
    defaults.style = settings.default_style;
    // The mix has to be set before the next line: assigned later, it would replace the echo
    // cancellation taken from the settings with its own default.
    defaults.audio = AudioMix{};
    defaults.audio.echo_cancellation = settings.capture.echo_cancellation;
    return defaults;
}

Result<std::string> serialize_zoom_regions(const std::vector<ZoomRegion>& regions)
{
    return json::to_text(regions);
}

Result<std::string> serialize_clip_segments(const std::vector<ClipSegment>& segments)
{
    return json::to_text(segments);
}

Result<std::string> serialize_music(const std::optional<Music>& music)
{
    return json::to_text(music);
}

} // namespace pellix_core::domain::editor
