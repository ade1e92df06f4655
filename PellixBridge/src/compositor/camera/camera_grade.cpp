/*
 * Reads a rectangle of a planar YUV camera picture into float RGBA, premultiplied and within 0 to
 * 1, then grades it in place. One of the readers has to fill the region first, at full size or
 * halved with an optional mirror; grade_camera then applies a colour matrix and after it a
 * sharpening kernel. Both grading steps hold colour between 0 and the pixel's alpha, which later
 * blending of premultiplied pixels relies on. Zero is the neutral setting of each grade, and a
 * step with neutral settings is skipped. A region and its scratch can be passed in again so that
 * their buffers are reused.
 */
#include "compositor/camera/camera_grade.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "compositor/pixel_rows.hpp"

namespace pellix_bridge::compositor::camera {
namespace {

// Zero leaves the picture unchanged in each grade, so an absent, NaN or infinite setting has no
// effect.
double finite_or_zero(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? *value : 0;
}

// The gains take bytes to luma of 0 to 1 and chroma of about −0.5 to 0.5; the last four members
// are the matrix weights applied to that chroma.
struct YuvToRgb {
    float luma_offset;
    float luma_gain;
    float chroma_gain;
    float red_v;
    float green_u;
    float green_v;
    float blue_u;
};

YuvToRgb conversion_for(const PlanarImage& picture)
{
    const float offset = picture.full_range ? 0.0F : 16.0F;
    // For limited range this comes to 1 / 219, so luma 235 gives (235 − 16) / 219 = 1. The chroma
    // gain comes to 1 / 224 in the same way.
    const float luma_gain = (picture.full_range ? 1.0F : 255.0F / 219) / 255;
    const float chroma_gain = (picture.full_range ? 1.0F : 255.0F / 224) / 255;
    if (picture.matrix == YuvMatrix::Bt709)
        return {offset, luma_gain, chroma_gain, 1.5748F, -0.187324F, -0.468124F, 1.8556F};
    // A matrix other than Bt709 gets the BT.601 weights.
    return {offset, luma_gain, chroma_gain, 1.402F, -0.344136F, -0.714136F, 1.772F};
}

// As std::clamp, in the form that compiles to two instructions.
float unit(float value)
{
    return std::min(std::max(value, 0.0F), 1.0F);
}

// With these four at zero the matrix is the identity, so the pass over the pixels can be left out.
// Sharpening is tested separately.
bool has_color_grade(const CameraGrades& grades)
{
    return grades.brightness != 0 || grades.contrast != 0 || grades.saturation != 0 || grades.warmth != 0;
}

using Lanes = PixelLanes;
using UnalignedLanes = float __attribute__((vector_size(16), aligned(4)));

// The matrix's columns as lanes (red, green and blue output, then nothing), so each output is
// summed in the order of its row: red gain, green gain, blue gain, bias.
PELLIX_COMPOSITOR_CLONES void apply_matrix(CameraRegion& region, const std::array<double, 12>& m)
{
    const auto f = [&](std::size_t i) { return static_cast<float>(m[i]); };
    const Lanes from_red{f(0), f(4), f(8), 0};
    const Lanes from_green{f(1), f(5), f(9), 0};
    const Lanes from_blue{f(2), f(6), f(10), 0};
    const Lanes bias{f(3), f(7), f(11), 0};
    const Lanes zero{};
    const Lanes one{1, 1, 1, 1};
    for (std::size_t i = 0; i < region.pixels.size(); i += 4) {
        float* p = region.pixels.data() + i;
        const float alpha = p[3];
        // A fully transparent pixel has no colour to recover, and skipping it avoids a division by
        // zero.
        if (alpha <= 0)
            continue;
        // Opaque pixels, nearly all of them, need no division.
        const float undo = alpha >= 1 ? 1.0F : 1 / alpha;
        const float r = p[0] * undo;
        const float g = p[1] * undo;
        const float b = p[2] * undo;
        // The matrix has a bias and a clamp, so it must work on straight colour. Clamping to 0 to
        // 1 before alpha is multiplied back in keeps the colour no greater than alpha.
        Lanes value = from_red * r + from_green * g + from_blue * b + bias;
        value = value < zero ? zero : value;
        value = one < value ? one : value;
        value *= alpha;
        // The fourth lane is zero up to here, since the columns and the bias have zero there; this
        // puts the untouched alpha back.
        value[3] = alpha;
        *reinterpret_cast<UnalignedLanes*>(p) = value;
    }
}

// The kernel at one pixel, its four neighbours given: the colour held within 0 and the new alpha,
// the alpha within 0 and 1, in the order of the one-channel form.
inline void sharpen_pixel(const float* centre, const float* a, const float* b, const float* l, const float* r, float s,
    float* out)
{
    const auto at = [](const float* p) { return *reinterpret_cast<const UnalignedLanes*>(p); };
    // The weights sum to 1, so flat areas do not change. With s = 0.5, a centre of 0.6 among
    // neighbours of 0.5 becomes 0.6 × 3 − 0.5 × 2 = 0.8.
    const Lanes value = at(centre) * (1 + 4 * s) - s * (at(a) + at(b) + at(l) + at(r));
    *reinterpret_cast<UnalignedLanes*>(out) = held_premultiplied(value);
}

// Into `result` from `region`, which then trade places, so no copy of the region is made.
PELLIX_COMPOSITOR_CLONES void apply_sharpen(CameraRegion& region, double sigma, CameraRegion& result)
{
    // The result must be a different region from the source, because neighbours are read after
    // earlier pixels have been written.
    result.width = region.width;
    result.height = region.height;
    result.pixels.resize(region.pixels.size());
    const CameraRegion& original = region;
    const auto s = static_cast<float>(sigma);
    const int w = region.width;
    const int h = region.height;
    for (int y = 0; y < h; ++y) {
        // Rows beyond the top or bottom repeat the edge row, as columns do in at_edge.
        const int up = std::max(0, y - 1);
        const int down = std::min(h - 1, y + 1);
        const auto at_edge = [&](int x) {
            sharpen_pixel(original.at(x, y), original.at(x, up), original.at(x, down), original.at(std::max(0, x - 1), y),
                original.at(std::min(w - 1, x + 1), y), s, result.at(x, y));
        };
        // Rows this narrow have no run of inner pixels, and at width 1 both edge calls below would
        // fall on the same pixel.
        if (w < 3) {
            for (int x = 0; x < w; ++x)
                at_edge(x);
            continue;
        }
        at_edge(0);
        const float* centre = original.at(1, y);
        const float* above = original.at(1, up);
        const float* below = original.at(1, down);
        float* out = result.at(1, y);
        // Inner pixels have both side neighbours, so the pointers advance without clamping.
        for (int x = 1; x < w - 1; ++x, centre += 4, above += 4, below += 4, out += 4)
            sharpen_pixel(centre, above, below, centre - 4, centre + 4, s, out);
        at_edge(w - 1);
    }
    // The sizes were made equal above, so swapping the pixels is enough. The scratch region is
    // left holding the unsharpened picture.
    std::swap(region.pixels, result.pixels);
}

} // namespace

// A null style gives neutral grades.
CameraGrades grades_of(const exporting::job::JobStyle::Camera* style)
{
    if (style == nullptr)
        return {};
    return {finite_or_zero(style->brightness), finite_or_zero(style->contrast), finite_or_zero(style->saturation),
        finite_or_zero(style->warmth), finite_or_zero(style->sharpen)};
}

std::array<double, 12> camera_color_matrix(double brightness, double contrast, double saturation, double warmth)
{
    // Each row below sums to 1, so greys keep their value at any saturation. At saturation −1, s
    // is 0 and the three rows become the same luma weights, which gives a grey picture.
    const double s = 1 + saturation;
    const std::array<std::array<double, 3>, 3> rows{{
        {0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s},
        {0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s},
        {0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s},
    }};
    const std::array<double, 3> warm{1 + 0.1 * warmth, 1, 1 - 0.1 * warmth};
    const double gain = (1 + 0.5 * brightness) * (1 + 0.5 * contrast);
    // Contrast turns about mid-grey. For contrast 0.4 the factor is 1.2 and the bias −0.1, so 0.5
    // stays 0.5 while 0.75 becomes 0.8.
    const double bias = (1 - (1 + 0.5 * contrast)) * 0.5;
    std::array<double, 12> result{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& m = rows[i];
        result[i * 4 + 0] = gain * warm[i] * m[0];
        result[i * 4 + 1] = gain * warm[i] * m[1];
        result[i * 4 + 2] = gain * warm[i] * m[2];
        // Warmth scales the bias as well as the gains, so it acts on the colour after contrast.
        result[i * 4 + 3] = bias * warm[i] * (m[0] + m[1] + m[2]);
    }
    return result;
}

CameraRegion camera_region(const PlanarImage& picture, int left, int top, int width, int height)
{
    CameraRegion region;
    read_camera_region(picture, left, top, width, height, region);
    return region;
}

// The rectangle must lie inside the picture, as nothing here clamps it. Resizing keeps the
// capacity of a reused region, so reading the same size again allocates nothing.
void read_camera_region(const PlanarImage& picture, int left, int top, int width, int height, CameraRegion& region)
{
    region.width = width;
    region.height = height;
    region.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    const YuvToRgb m = conversion_for(picture);
    for (int y = 0; y < height; ++y) {
        const int row = top + y;
        const std::uint8_t* luma = picture.y + static_cast<std::ptrdiff_t>(row) * picture.y_stride;
        // Chroma is halved both ways. Halving the picture's own row and column, not the offset in
        // the region, keeps the colour aligned when left or top is odd.
        const std::uint8_t* blue = picture.u + static_cast<std::ptrdiff_t>(row / 2) * picture.u_stride;
        const std::uint8_t* red = picture.v + static_cast<std::ptrdiff_t>(row / 2) * picture.v_stride;
        const std::uint8_t* alpha
            = picture.a != nullptr ? picture.a + static_cast<std::ptrdiff_t>(row) * picture.a_stride : nullptr;
        for (int x = 0; x < width; ++x) {
            const int column = left + x;
            const float l = (luma[column] - m.luma_offset) * m.luma_gain;
            const float u = (blue[column / 2] - 128.0F) * m.chroma_gain;
            const float v = (red[column / 2] - 128.0F) * m.chroma_gain;
            const float a = alpha != nullptr ? alpha[column] / 255.0F : 1.0F;
            float* out = region.at(x, y);
            // The clamp comes before alpha is applied, so out-of-range YUV cannot give a colour
            // above alpha.
            out[0] = unit(l + m.red_v * v) * a;
            out[1] = unit(l + m.green_u * u + m.green_v * v) * a;
            out[2] = unit(l + m.blue_u * u) * a;
            out[3] = a;
        }
    }
}

// Averages each 2 × 2 square into one pixel while converting, which saves a full-size region and a
// separate shrink. An odd last row or column is dropped. With even left and top the four pixels
// share one chroma sample; otherwise the sample of the upper left pixel stands for all four.
PELLIX_COMPOSITOR_CLONES void read_halved_camera_region(
    const PlanarImage& picture, int left, int top, int width, int height, CameraRegion& region, bool mirrored)
{
    region.width = width / 2;
    region.height = height / 2;
    region.pixels.resize(static_cast<std::size_t>(region.width) * region.height * 4);
    const YuvToRgb m = conversion_for(picture);
    for (int y = 0; y < region.height; ++y) {
        const int row = top + 2 * y;
        const std::uint8_t* upper = picture.y + static_cast<std::ptrdiff_t>(row) * picture.y_stride;
        const std::uint8_t* lower = upper + picture.y_stride;
        const std::uint8_t* blue = picture.u + static_cast<std::ptrdiff_t>(row / 2) * picture.u_stride;
        const std::uint8_t* red = picture.v + static_cast<std::ptrdiff_t>(row / 2) * picture.v_stride;
        const std::uint8_t* alpha
            = picture.a != nullptr ? picture.a + static_cast<std::ptrdiff_t>(row) * picture.a_stride : nullptr;
        for (int x = 0; x < region.width; ++x) {
            const int column = left + 2 * x;
            const float u = (blue[column / 2] - 128.0F) * m.chroma_gain;
            const float v = (red[column / 2] - 128.0F) * m.chroma_gain;
            // Mirroring just changes where the pixel is written, so no later mirror_region pass is
            // needed.
            float* out = region.at(mirrored ? region.width - 1 - x : x, y);
            if (alpha == nullptr) {
                // Opaque: the colour of the mean luma, the conversion being linear within range.
                const float l = ((upper[column] + upper[column + 1] + lower[column] + lower[column + 1]) * 0.25F
                                    - m.luma_offset)
                    * m.luma_gain;
                out[0] = unit(l + m.red_v * v);
                out[1] = unit(l + m.green_u * u + m.green_v * v);
                out[2] = unit(l + m.blue_u * u);
                out[3] = 1;
                continue;
            }
            // With alpha, each pixel premultiplied before the mean, so a transparent pixel's
            // colour never bleeds into the person's edge.
            float sum[4] = {};
            for (const std::uint8_t* lumas : {upper, lower}) {
                // Pairs each luma row with the alpha row at the same height.
                const std::uint8_t* alphas = lumas == upper ? alpha : alpha + picture.a_stride;
                for (int dx = 0; dx < 2; ++dx) {
                    const float l = (lumas[column + dx] - m.luma_offset) * m.luma_gain;
                    const float a = alphas[column + dx] / 255.0F;
                    sum[0] += unit(l + m.red_v * v) * a;
                    sum[1] += unit(l + m.green_u * u + m.green_v * v) * a;
                    sum[2] += unit(l + m.blue_u * u) * a;
                    sum[3] += a;
                }
            }
            // One opaque red pixel among three transparent ones gives (0.25, 0, 0, 0.25): still
            // pure red, at a quarter of the coverage.
            for (int channel = 0; channel < 4; ++channel)
                out[channel] = sum[channel] * 0.25F;
        }
    }
}

// For a single use: the scratch buffer is allocated only if sharpening runs, and is freed on
// return.
void grade_camera(CameraRegion& region, const CameraGrades& grades)
{
    CameraRegion scratch;
    grade_camera(region, grades, scratch);
}

void grade_camera(CameraRegion& region, const CameraGrades& grades, CameraRegion& scratch)
{
    // Colour goes first, so sharpening works on the graded and clamped values.
    if (has_color_grade(grades))
        apply_matrix(region,
            camera_color_matrix(grades.brightness, grades.contrast, grades.saturation, grades.warmth));
    // A sharpen of 1 gives the kernel a strength of 0.5; zero and negative values do nothing.
    if (grades.sharpen > 0)
        apply_sharpen(region, 0.5 * grades.sharpen, scratch);
}

void mirror_region(CameraRegion& region)
{
    // Pixels swap in pairs from the outside in, four floats at a time. At width 5, columns 0 and 4
    // then 1 and 3 trade places, and column 2 stays.
    for (int y = 0; y < region.height; ++y)
        for (int x = 0, z = region.width - 1; x < z; ++x, --z)
            std::swap_ranges(region.at(x, y), region.at(x, y) + 4, region.at(z, y));
}

} // namespace pellix_bridge::compositor::camera
