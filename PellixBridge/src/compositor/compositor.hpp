#pragma once

// Draws every output frame of an export. Built once per export before the first frame; then
// render() once per frame, from one thread at a time (the caches are plain members). A frame
// depends only on its record and its pictures, so frames can be drawn in any order.
//
// Layers, bottom up: background; shadows under the screen and camera rectangles; the device body;
// the inset mat; the screen (its visible window scaled in and clipped to the content shape); the
// device's island; the camera; the caption; the keys badge. Everything up to the mat is the same
// in every frame of one layout and is drawn once into a base that each frame starts from.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/background.hpp"
#include "compositor/camera/camera_layer.hpp"
#include "compositor/canvas.hpp"
#include "compositor/geometry.hpp"
#include "compositor/overlays/screen_overlays.hpp"
#include "compositor/planar_image.hpp"
#include "compositor/scene.hpp"
#include "compositor/screen_scaler.hpp"
#include "compositor/text/text_layers.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor {

// The canvas is at most this wide and high; a larger one could not be encoded anyway.
inline constexpr int max_canvas_side = 16384;

class Compositor {
public:
    // Holds `job`, which must outlive it. Cannot fail: a background picture that cannot be read is
    // black and leaves a warning.
    explicit Compositor(const exporting::job::ExportJob& job);
    explicit Compositor(const exporting::job::ExportJob&& job) = delete;
    // Text set in the fonts of `font_folder` in place of the application's own.
    Compositor(const exporting::job::ExportJob& job, std::filesystem::path font_folder);

    // The frame for `frame` (one of the job's), always exactly W × H and opaque, valid until the
    // next render(). Absent pictures leave their layers out; the caption shown at this frame and
    // how far through its cue the frame is (0 to 1) are for the caption layer.
    const Canvas& render(const exporting::job::JobFrame& frame, const PlanarImage* screen, const PlanarImage* camera,
        std::optional<std::string_view> caption, double caption_progress);

    // What was left out of every frame, for the export's reply.
    const std::vector<std::string>& warnings() const { return m_warnings; }

private:
    // The layers one layout shares across frames, and where the screen goes.
    struct Base {
        Canvas canvas;
        ContentShape content;
        std::optional<Rect> camera;
        std::optional<DeviceGeometry> device;
        std::optional<PlacedImage> island;
        // White where the screen shows: the content's rounded rectangle or squircle.
        std::optional<PlacedImage> coverage;
        // Per canvas row, where the coverage is whole: the screen hides the base there.
        std::vector<Span> inside;
    };

    const Base& base_for(LayoutKind kind);
    Base build_base(LayoutKind kind) const;
    const PlacedImage* screen_layer(const Base& base, const exporting::job::JobFrame& frame, const PlanarImage& screen);
    // The base into the frame, leaving out what an opaque screen layer will cover.
    void copy_base(const Base& base, bool screen_covers_inside);
    void draw_camera(LayoutKind kind, const Base& base, const exporting::job::JobFrame& frame, const PlanarImage& camera);
    void draw_text(const exporting::job::JobFrame& frame, std::optional<std::string_view> caption, double progress);

    const exporting::job::ExportJob& m_job;
    SceneStyle m_style;
    Canvas m_background;
    std::vector<std::string> m_warnings;
    std::map<LayoutKind, Base> m_bases;
    ScreenScaler m_scaler;
    overlays::ScreenOverlays m_overlays;
    camera::CameraLayer m_camera;
    text::TextLayers m_text;
    Canvas m_frame;
};

} // namespace pellix_bridge::compositor
