#pragma once

// The camera layer: the graded camera picture in the split and camera layouts' camera rectangle,
// or as the overlay layout's bubble with its rim and shadow. The bubble's mask, rim and shadow
// depend only on its diameter and shape and are drawn once for each; the camera picture itself is
// resampled every frame, from the part of it that shows. One thread at a time.

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "compositor/camera/camera_grade.hpp"
#include "compositor/camera/camera_placement.hpp"
#include "compositor/canvas.hpp"
#include "compositor/planar_image.hpp"
#include "compositor/screen_scaler.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::camera {

// `window` of `picture` (picture pixels, as shown: of the mirrored picture when `mirror`)
// resampled onto the canvas rectangle `target` and graded there, over the whole pixels it touches;
// none for an empty window or target.
// The working memory of camera_picture, kept from frame to frame so a frame allocates nothing.
struct CameraScratch {
    CameraRegion region;
    std::optional<FilterBank> xs;
    std::optional<FilterBank> ys;
    std::vector<float> across;
    CameraRegion shown;
    CameraRegion graded;
    PlacedImage picture;
    // Every pixel of `picture` is opaque.
    bool opaque = false;
};

// Valid until the next call with the same scratch.
PlacedImage* camera_picture(const PlanarImage& picture, const Rect& window, bool mirror, const Rect& target,
    const CameraGrades& grades, CameraScratch& scratch);

// What surrounds and clips a bubble of diameter `diameter` placed at the origin.
struct BubbleShapes {
    // White in the bubble's rounded square.
    std::optional<PlacedImage> mask;
    // Per row of the mask's picture, the columns (of that picture) where it is wholly opaque.
    std::vector<Span> inside;
    // The rim over the soft shadow, drawn under the picture.
    std::optional<PlacedImage> under;
};

BubbleShapes bubble_shapes(double diameter, double corner_fraction);

// `picture` kept only where `mask` is (both over the same pixels), in place.
void clip_to_mask(PlacedImage& picture, const PlacedImage& mask);

class CameraLayer {
public:
    // The camera filling `tile`, clipped to its rounded rectangle of `radius`.
    void draw_tile(Canvas& canvas, const PlanarImage& picture, const exporting::job::JobStyle::Camera& style,
        const exporting::job::JobFrame& frame, const Rect& tile, double radius);

    // The bubble of the overlay layout, when its diameter is above 0.
    void draw_bubble(Canvas& canvas, const PlanarImage& picture, const exporting::job::JobStyle::Camera& style,
        const exporting::job::JobFrame& frame, double pad);

private:
    const BubbleShapes& shapes_for(double diameter, double corner_fraction);
    const PlacedImage* tile_mask(const Rect& tile, double radius);

    // A diameter that changes every frame (a zoom scaling the bubble) would fill this without
    // bound, so it holds the last few.
    std::map<std::pair<double, double>, BubbleShapes> m_bubbles;
    struct TileMask {
        Rect tile;
        double radius = 0;
        std::optional<PlacedImage> mask;
    };
    std::optional<TileMask> m_tile;
    CameraScratch m_scratch;
    // Per canvas row, where this frame's bubble is wholly opaque.
    std::vector<Span> m_inside;
};

} // namespace pellix_bridge::compositor::camera
