#pragma once

// What the compositor reads of an export job's layout and style, in its own geometry's terms; the
// job's optional keys stay absent, for the layers to give them their meaning.

#include <optional>
#include <string>

#include "compositor/background.hpp"
#include "compositor/geometry.hpp"
#include "export/job/export_job.hpp"
#include "pellix_core/domain/editor_style.hpp"

namespace pellix_bridge::compositor {

struct SceneStyle {
    // The canvas in pixels.
    int width = 0;
    int height = 0;
    // The screen content rectangle, its corner radius and the padding around it, canvas pixels.
    Rect layout;
    double radius = 0;
    double pad = 0;
    BackgroundStyle background;
    ShadowStyle shadow;
    std::optional<double> inset;
    std::optional<std::string> inset_color;
    bool device_frame = false;
    // As the style stores it, not clamped.
    std::optional<pellix_core::domain::editor::Crop> crop;
    // The camera style: absent is not visible.
    bool camera_visible = false;
    std::optional<std::string> camera_layout;
};

SceneStyle scene_of(const exporting::job::ExportJob& job);

} // namespace pellix_bridge::compositor
