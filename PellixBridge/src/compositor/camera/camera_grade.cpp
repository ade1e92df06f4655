#include "compositor/camera/camera_grade.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_bridge::compositor::camera {
namespace {

double finite_or_zero(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? *value : 0;
}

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
    const float luma_gain = (picture.full_range ? 1.0F : 255.0F / 219) / 255;
    const float chroma_gain = (picture.full_range ? 1.0F : 255.0F / 224) / 255;
    if (picture.matrix == YuvMatrix::Bt709)
        return {offset, luma_gain, chroma_gain, 1.5748F, -0.187324F, -0.468124F, 1.8556F};
    return {offset, luma_gain, chroma_gain, 1.402F, -0.344136F, -0.714136F, 1.772F};
}

float unit(float value)
{
    return std::clamp(value, 0.0F, 1.0F);
}

bool has_color_grade(const CameraGrades& grades)
{
    return grades.brightness != 0 || grades.contrast != 0 || grades.saturation != 0 || grades.warmth != 0;
}

void apply_matrix(CameraRegion& region, const std::array<double, 12>& m)
{
    std::array<float, 12> f{};
    std::transform(m.begin(), m.end(), f.begin(), [](double value) { return static_cast<float>(value); });
    for (std::size_t i = 0; i < region.pixels.size(); i += 4) {
        float* p = region.pixels.data() + i;
        const float alpha = p[3];
        if (alpha <= 0)
            continue;
        // Opaque pixels, nearly all of them, need no division.
        const float undo = alpha >= 1 ? 1.0F : 1 / alpha;
        const float r = p[0] * undo;
        const float g = p[1] * undo;
        const float b = p[2] * undo;
        p[0] = unit(f[0] * r + f[1] * g + f[2] * b + f[3]) * alpha;
        p[1] = unit(f[4] * r + f[5] * g + f[6] * b + f[7]) * alpha;
        p[2] = unit(f[8] * r + f[9] * g + f[10] * b + f[11]) * alpha;
    }
}

void apply_sharpen(CameraRegion& region, double sigma)
{
    const CameraRegion original = region;
    const auto s = static_cast<float>(sigma);
    const int w = region.width;
    const int h = region.height;
    for (int y = 0; y < h; ++y) {
        const int up = std::max(0, y - 1);
        const int down = std::min(h - 1, y + 1);
        for (int x = 0; x < w; ++x) {
            const int left = std::max(0, x - 1);
            const int right = std::min(w - 1, x + 1);
            const float* centre = original.at(x, y);
            const float* a = original.at(x, up);
            const float* b = original.at(x, down);
            const float* l = original.at(left, y);
            const float* r = original.at(right, y);
            float* out = region.at(x, y);
            const float alpha = unit(centre[3] * (1 + 4 * s) - s * (a[3] + b[3] + l[3] + r[3]));
            out[3] = alpha;
            for (int c = 0; c < 3; ++c)
                out[c] = std::clamp(centre[c] * (1 + 4 * s) - s * (a[c] + b[c] + l[c] + r[c]), 0.0F, alpha);
        }
    }
}

} // namespace

CameraGrades grades_of(const exporting::job::JobStyle::Camera* style)
{
    if (style == nullptr)
        return {};
    return {finite_or_zero(style->brightness), finite_or_zero(style->contrast), finite_or_zero(style->saturation),
        finite_or_zero(style->warmth), finite_or_zero(style->sharpen)};
}

std::array<double, 12> camera_color_matrix(double brightness, double contrast, double saturation, double warmth)
{
    const double s = 1 + saturation;
    const std::array<std::array<double, 3>, 3> rows{{
        {0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s},
        {0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s},
        {0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s},
    }};
    const std::array<double, 3> warm{1 + 0.1 * warmth, 1, 1 - 0.1 * warmth};
    const double gain = (1 + 0.5 * brightness) * (1 + 0.5 * contrast);
    const double bias = (1 - (1 + 0.5 * contrast)) * 0.5;
    std::array<double, 12> result{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& m = rows[i];
        result[i * 4 + 0] = gain * warm[i] * m[0];
        result[i * 4 + 1] = gain * warm[i] * m[1];
        result[i * 4 + 2] = gain * warm[i] * m[2];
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

void read_camera_region(const PlanarImage& picture, int left, int top, int width, int height, CameraRegion& region)
{
    region.width = width;
    region.height = height;
    region.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    const YuvToRgb m = conversion_for(picture);
    for (int y = 0; y < height; ++y) {
        const int row = top + y;
        const std::uint8_t* luma = picture.y + static_cast<std::ptrdiff_t>(row) * picture.y_stride;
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
            out[0] = unit(l + m.red_v * v) * a;
            out[1] = unit(l + m.green_u * u + m.green_v * v) * a;
            out[2] = unit(l + m.blue_u * u) * a;
            out[3] = a;
        }
    }
}

void grade_camera(CameraRegion& region, const CameraGrades& grades)
{
    if (has_color_grade(grades))
        apply_matrix(region,
            camera_color_matrix(grades.brightness, grades.contrast, grades.saturation, grades.warmth));
    if (grades.sharpen > 0)
        apply_sharpen(region, 0.5 * grades.sharpen);
}

void mirror_region(CameraRegion& region)
{
    for (int y = 0; y < region.height; ++y)
        for (int x = 0, z = region.width - 1; x < z; ++x, --z)
            std::swap_ranges(region.at(x, y), region.at(x, y) + 4, region.at(z, y));
}

} // namespace pellix_bridge::compositor::camera
