#pragma once

// The camera's colour grade: a colour matrix from brightness, contrast, saturation and warmth, and
// a 3 × 3 sharpening kernel, applied to the part of the camera picture that is drawn and nowhere
// else. Pictures here are small float copies of a region of the decoded camera frame.

#include <algorithm>
#include <array>
#include <vector>

#include "compositor/planar_image.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::camera {

// Each 0 when absent or not finite; all 0 is no grade at all.
struct CameraGrades {
    double brightness = 0;
    double contrast = 0;
    double saturation = 0;
    double warmth = 0;
    double sharpen = 0;
};

// The grades of a camera style; none without one.
CameraGrades grades_of(const exporting::job::JobStyle::Camera* style);

// Three rows (red, green, blue output) of gains on red, green and blue and a bias, in 0-to-1
// colour: saturation about the luma weights (0.213, 0.715, 0.072), warmth ±10 % on red and blue,
// brightness and contrast as gains, contrast's bias −0.25·contrast per row gain.
std::array<double, 12> camera_color_matrix(double brightness, double contrast, double saturation, double warmth);

// A region of a camera picture as premultiplied R, G, B, A floats from 0 to 1, rows top down.
struct CameraRegion {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;

    float* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const float* at(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// One premultiplied pixel of a region as four float lanes.
using PixelLanes = float __attribute__((vector_size(16)));

// Alpha (the last lane) held within 0 and 1 and the colour within 0 and that alpha, in the
// comparisons of std::clamp, so lane by lane it is the one-channel form.
inline PixelLanes held_premultiplied(PixelLanes value)
{
    const float alpha = std::min(std::max(value[3], 0.0F), 1.0F);
    const PixelLanes zero{};
    const PixelLanes ceiling{alpha, alpha, alpha, alpha};
    PixelLanes held = value < zero ? zero : value;
    held = ceiling < held ? ceiling : held;
    held[3] = alpha;
    return held;
}

// Pixels [left, left + width) × [top, top + height) of `picture` in RGB, with its alpha when it
// has any, into `region` (its memory reused); the bounds must lie inside the picture.
void read_camera_region(const PlanarImage& picture, int left, int top, int width, int height, CameraRegion& region);
CameraRegion camera_region(const PlanarImage& picture, int left, int top, int width, int height);

// The same pixels at half the size, each the mean of a 2 × 2 block (premultiplied), for a region
// shown much smaller than it is: `left`, `top`, `width` and `height` must be even. The 4:2:0
// chroma is already at that size and is read as it is. With `mirrored`, each row comes out
// reversed, as mirror_region would leave it.
void read_halved_camera_region(
    const PlanarImage& picture, int left, int top, int width, int height, CameraRegion& region, bool mirrored = false);

// In place. The matrix works on unpremultiplied colour and the result is held within 0 to 1; the
// kernel (0, −σ, 0 / −σ, 1 + 4σ, −σ / 0, −σ, 0 with σ = sharpen/2) repeats the edge pixels. With
// every grade 0 and no sharpening the region is left exactly as it is.
void grade_camera(CameraRegion& region, const CameraGrades& grades);
// The same, the sharpening's output made in `scratch` (which then holds the old pixels), so a
// frame allocates nothing.
void grade_camera(CameraRegion& region, const CameraGrades& grades, CameraRegion& scratch);

// Each row reversed, as a mirror shows it.
void mirror_region(CameraRegion& region);

} // namespace pellix_bridge::compositor::camera
