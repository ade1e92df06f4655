#pragma once

// Gaussian blur of canvas pictures, made once per export (shadows, a blurred background picture),
// never per frame. Three box passes each way stand for the Gaussian of the given sigma, to within
// a few percent of its weights.

#include "compositor/canvas.hpp"

namespace pellix_bridge::compositor {

enum class BlurEdge {
    // Beyond the picture is transparent: a shape's blur fades out (the picture must leave room).
    Transparent,
    // The edge pixels repeat without end, as a clamped picture blurs.
    Repeat,
};

// In place; a sigma below 0.5 or not finite leaves the picture as it is.
void gaussian_blur(Canvas& image, double sigma, BlurEdge edge);

} // namespace pellix_bridge::compositor
