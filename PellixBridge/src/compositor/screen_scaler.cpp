#include "compositor/screen_scaler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellix_bridge::compositor {
namespace {

constexpr double lobes = 3;

double lanczos(double t)
{
    t = std::abs(t);
    if (t < 1e-9)
        return 1;
    if (t >= lobes)
        return 0;
    const double x = std::numbers::pi * t;
    return lobes * std::sin(x) * std::sin(x / lobes) / (x * x);
}

struct Plane {
    const std::uint8_t* data;
    int stride;
};

// One plane through the banks: first down the columns the horizontal bank reads (contiguous rows,
// which the compiler vectorises), then across.
void resample_plane(Plane plane, const FilterBank& xs, const FilterBank& ys, std::vector<float>& out,
    std::vector<float>& column_sums)
{
    const int first_column = xs.lowest();
    const int columns = xs.highest() - first_column + 1;
    column_sums.resize(static_cast<std::size_t>(columns));
    out.resize(static_cast<std::size_t>(xs.count()) * ys.count());
    for (int row = 0; row < ys.count(); ++row) {
        std::fill(column_sums.begin(), column_sums.end(), 0.0F);
        const float* row_weights = ys.weights(row);
        for (int t = 0; t < ys.taps(); ++t) {
            const float weight = row_weights[t];
            if (weight == 0)
                continue;
            const int source_row = std::clamp(ys.start(row) + t, ys.lowest(), ys.highest());
            const std::uint8_t* in = plane.data + static_cast<std::ptrdiff_t>(source_row) * plane.stride + first_column;
            float* sums = column_sums.data();
            for (int c = 0; c < columns; ++c)
                sums[c] += weight * static_cast<float>(in[c]);
        }
        float* line = out.data() + static_cast<std::size_t>(row) * xs.count();
        for (int k = 0; k < xs.count(); ++k) {
            const float* weights = xs.weights(k);
            float sum = 0;
            for (int t = 0; t < xs.taps(); ++t) {
                const int column = std::clamp(xs.start(k) + t, xs.lowest(), xs.highest()) - first_column;
                sum += weights[t] * column_sums[static_cast<std::size_t>(column)];
            }
            line[k] = sum;
        }
    }
}

// Unsharp masking of the luminance: the detail a Gaussian of `radius` removes, added back
// `sharpness` times.
void sharpen(std::vector<float>& luma, int width, int height, const Sharpening& sharpening)
{
    const double sigma = sharpening.radius;
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * reach + 1));
    float total = 0;
    for (int i = -reach; i <= reach; ++i) {
        kernel[static_cast<std::size_t>(i + reach)] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
        total += kernel[static_cast<std::size_t>(i + reach)];
    }
    for (float& weight : kernel)
        weight /= total;
    std::vector<float> across(luma.size());
    for (int y = 0; y < height; ++y) {
        const float* in = luma.data() + static_cast<std::size_t>(y) * width;
        float* out = across.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int i = -reach; i <= reach; ++i)
                sum += kernel[static_cast<std::size_t>(i + reach)] * in[std::clamp(x + i, 0, width - 1)];
            out[x] = sum;
        }
    }
    const auto amount = static_cast<float>(sharpening.sharpness);
    std::vector<float> blurred_row(static_cast<std::size_t>(width));
    std::vector<float> sharpened(luma.size());
    for (int y = 0; y < height; ++y) {
        std::fill(blurred_row.begin(), blurred_row.end(), 0.0F);
        for (int i = -reach; i <= reach; ++i) {
            const float weight = kernel[static_cast<std::size_t>(i + reach)];
            const float* in = across.data() + static_cast<std::size_t>(std::clamp(y + i, 0, height - 1)) * width;
            for (int x = 0; x < width; ++x)
                blurred_row[static_cast<std::size_t>(x)] += weight * in[x];
        }
        const float* original = luma.data() + static_cast<std::size_t>(y) * width;
        float* out = sharpened.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = original[x] + amount * (original[x] - blurred_row[static_cast<std::size_t>(x)]);
    }
    luma = std::move(sharpened);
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

YuvToRgb conversion_of(const PlanarImage& source)
{
    const bool bt709 = source.matrix == YuvMatrix::Bt709;
    const float luma_gain = source.full_range ? 1.0F : 255.0F / 219;
    const float chroma_gain = source.full_range ? 1.0F : 255.0F / 224;
    if (bt709)
        return {source.full_range ? 0.0F : 16.0F, luma_gain, chroma_gain, 1.5748F, -0.187324F, -0.468124F, 1.8556F};
    return {source.full_range ? 0.0F : 16.0F, luma_gain, chroma_gain, 1.402F, -0.344136F, -0.714136F, 1.772F};
}

std::uint32_t to_byte(float value)
{
    return static_cast<std::uint32_t>(std::clamp(value, 0.0F, 255.0F) + 0.5F);
}

} // namespace

FilterBank::FilterBank(int count, double first, double step, int lowest, int highest)
    : m_count(count)
    , m_lowest(lowest)
    , m_highest(highest)
{
    const double widening = std::max(1.0, step);
    m_taps = static_cast<int>(std::ceil(2 * lobes * widening)) + 1;
    m_starts.resize(static_cast<std::size_t>(count));
    m_weights.resize(static_cast<std::size_t>(count) * m_taps);
    for (int k = 0; k < count; ++k) {
        const double centre = first + k * step;
        const int start = static_cast<int>(std::floor(centre - lobes * widening)) + 1;
        m_starts[static_cast<std::size_t>(k)] = start;
        float* weights = m_weights.data() + static_cast<std::size_t>(k) * m_taps;
        double total = 0;
        for (int t = 0; t < m_taps; ++t) {
            const double weight = lanczos((start + t - centre) / widening);
            weights[t] = static_cast<float>(weight);
            total += weight;
        }
        for (int t = 0; t < m_taps; ++t)
            weights[t] = static_cast<float>(weights[t] / total);
    }
}

std::optional<PlacedImage> scale_screen(const PlanarImage& source, const SourceWindow& window, const Rect& content,
    const std::optional<Sharpening>& sharpening)
{
    if (content.empty() || source.width <= 0 || source.height <= 0 || !(window.width > 0) || !(window.height > 0))
        return std::nullopt;
    const double left_edge = std::floor(content.x);
    const double top_edge = std::floor(content.y);
    const int width = static_cast<int>(std::ceil(content.max_x()) - left_edge);
    const int height = static_cast<int>(std::ceil(content.max_y()) - top_edge);
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768)
        return std::nullopt;

    const double step_x = window.width / content.w;
    const double step_y = window.height / content.h;
    // Source position (pixel edges) of output pixel 0's centre.
    const double edge_x = window.left + (left_edge + 0.5 - content.x) * step_x;
    const double edge_y = window.top + (top_edge + 0.5 - content.y) * step_y;
    // Taps stay within the window's pixels: the window repeats its own edge, never what the crop cut.
    const int low_x = std::clamp(static_cast<int>(std::floor(window.left)), 0, source.width - 1);
    const int high_x = std::clamp(static_cast<int>(std::ceil(window.left + window.width)) - 1, low_x, source.width - 1);
    const int low_y = std::clamp(static_cast<int>(std::floor(window.top)), 0, source.height - 1);
    const int high_y = std::clamp(static_cast<int>(std::ceil(window.top + window.height)) - 1, low_y, source.height - 1);
    const FilterBank luma_x(width, edge_x - 0.5, step_x, low_x, high_x);
    const FilterBank luma_y(height, edge_y - 0.5, step_y, low_y, high_y);
    // Chroma samples sit with every other luma column (left) and between luma rows (centre).
    const FilterBank chroma_x(width, (edge_x - 0.5) / 2, step_x / 2, low_x / 2, std::min(high_x / 2, source.chroma_width() - 1));
    const FilterBank chroma_y(height, edge_y / 2 - 0.5, step_y / 2, low_y / 2, std::min(high_y / 2, source.chroma_height() - 1));

    std::vector<float> luma;
    std::vector<float> blue;
    std::vector<float> red;
    std::vector<float> scratch;
    resample_plane({source.y, source.y_stride}, luma_x, luma_y, luma, scratch);
    resample_plane({source.u, source.u_stride}, chroma_x, chroma_y, blue, scratch);
    resample_plane({source.v, source.v_stride}, chroma_x, chroma_y, red, scratch);
    if (sharpening)
        sharpen(luma, width, height, *sharpening);

    const YuvToRgb m = conversion_of(source);
    PlacedImage layer{Canvas(width, height), static_cast<int>(left_edge), static_cast<int>(top_edge)};
    for (int y = 0; y < height; ++y) {
        std::uint32_t* out = layer.image.row(y);
        const std::size_t base = static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const float l = (luma[base + x] - m.luma_offset) * m.luma_gain;
            const float u = (blue[base + x] - 128) * m.chroma_gain;
            const float v = (red[base + x] - 128) * m.chroma_gain;
            out[x] = pixel_of({255, to_byte(l + m.red_v * v), to_byte(l + m.green_u * u + m.green_v * v),
                to_byte(l + m.blue_u * u)});
        }
    }
    return layer;
}

void composite_masked(Canvas& canvas, const PlacedImage& layer, const PlacedImage& coverage)
{
    const int left = std::max({0, layer.x, coverage.x});
    const int right = std::min({canvas.width(), layer.x + layer.image.width(), coverage.x + coverage.image.width()});
    const int first = std::max({0, layer.y, coverage.y});
    const int last = std::min({canvas.height(), layer.y + layer.image.height(), coverage.y + coverage.image.height()});
    for (int y = first; y < last; ++y) {
        std::uint32_t* out = canvas.row(y);
        const std::uint32_t* in = layer.image.row(y - layer.y) - layer.x;
        const std::uint32_t* mask = coverage.image.row(y - coverage.y) - coverage.x;
        for (int x = left; x < right; ++x) {
            const std::uint32_t c = mask[x] >> 24;
            if (c == 255 && (in[x] >> 24) == 255)
                out[x] = in[x];
            else if (c != 0)
                out[x] = over(scaled(in[x], c), out[x]);
        }
    }
}

} // namespace pellix_bridge::compositor
