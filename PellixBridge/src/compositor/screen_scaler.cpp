#include "compositor/screen_scaler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "compositor/pixel_rows.hpp"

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

// Row `row` of the vertical pass: the weighted sum of the source rows down each column.
PELLIX_COMPOSITOR_CLONES void sum_down(Plane plane, const FilterBank& ys, int row, int first_column, int columns,
    float* sums)
{
    const float* row_weights = ys.weights(row);
    bool first = true;
    for (int t = 0; t < ys.taps(); ++t) {
        const float weight = row_weights[t];
        if (weight == 0)
            continue;
        const int source_row = std::clamp(ys.start(row) + t, ys.lowest(), ys.highest());
        const std::uint8_t* in = plane.data + static_cast<std::ptrdiff_t>(source_row) * plane.stride + first_column;
        if (first) {
            for (int c = 0; c < columns; ++c)
                sums[c] = weight * static_cast<float>(in[c]);
            first = false;
            continue;
        }
        for (int c = 0; c < columns; ++c)
            sums[c] += weight * static_cast<float>(in[c]);
    }
    if (first)
        std::fill(sums, sums + columns, 0.0F);
}

using Vector = float __attribute__((vector_size(32)));
// Read at any float position: loads need no alignment, and floats may be read through it.
using UnalignedVector = float __attribute__((vector_size(32), aligned(4)));

// A macro, not a function: a vector passed by value would change the calling convention between
// the processor levels.
#define PELLIX_LOAD(pointer) (*reinterpret_cast<const UnalignedVector*>(pointer))

// One output row of the horizontal pass: for each output, its taps (a multiple of eight, the
// padding weighing nothing) against the column sums from its first tap on, eight at a time.
// Lanes 2i of the pair's sums of neighbours: a's pairs, then b's, in each half.
#define PELLIX_PAIR_SUMS(a, b)                                                                                          \
    (__builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14) + __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15))

PELLIX_COMPOSITOR_CLONES void sum_across(const FilterBank& xs, const int* starts, const float* sums, float* line)
{
    const int blocks = xs.taps() / filter_lanes;
    int k = 0;
    // Enlarging or mildly shrinking, every output has one vector of taps: eight outputs are
    // reduced together, so their products are added across in a few shuffles instead of one
    // horizontal sum each.
    if (blocks == 1) {
        for (; k + filter_lanes <= xs.count(); k += filter_lanes) {
            Vector p[filter_lanes];
            for (int j = 0; j < filter_lanes; ++j)
                p[j] = PELLIX_LOAD(sums + starts[k + j]) * PELLIX_LOAD(xs.weights(k + j));
            const Vector low = PELLIX_PAIR_SUMS(PELLIX_PAIR_SUMS(p[0], p[1]), PELLIX_PAIR_SUMS(p[2], p[3]));
            const Vector high = PELLIX_PAIR_SUMS(PELLIX_PAIR_SUMS(p[4], p[5]), PELLIX_PAIR_SUMS(p[6], p[7]));
            *reinterpret_cast<UnalignedVector*>(line + k) = __builtin_shufflevector(low, high, 0, 1, 2, 3, 8, 9, 10, 11)
                + __builtin_shufflevector(low, high, 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
    for (; k < xs.count(); ++k) {
        const float* weights = xs.weights(k);
        const float* in = sums + starts[k];
        Vector total = PELLIX_LOAD(in) * PELLIX_LOAD(weights);
        for (int b = 1; b < blocks; ++b)
            total += PELLIX_LOAD(in + b * filter_lanes) * PELLIX_LOAD(weights + b * filter_lanes);
        line[k] = ((total[0] + total[4]) + (total[1] + total[5])) + ((total[2] + total[6]) + (total[3] + total[7]));
    }
}
#undef PELLIX_PAIR_SUMS

// One plane through the banks: first down the columns the horizontal bank reads, then across. The
// column sums carry the edge columns repeated on both sides, so no tap needs its index clamped.
void resample_plane(Plane plane, const FilterBank& xs, const FilterBank& ys, std::vector<float>& out,
    std::vector<float>& column_sums)
{
    const int first_column = xs.lowest();
    const int columns = xs.highest() - first_column + 1;
    const int reach_left = std::max(0, first_column - xs.start(0));
    const int reach_right = std::max(0, xs.start(xs.count() - 1) + xs.taps() - 1 - xs.highest());
    column_sums.resize(static_cast<std::size_t>(reach_left + columns + reach_right));
    out.resize(static_cast<std::size_t>(xs.count()) * ys.count());
    float* sums = column_sums.data() + reach_left;
    // Where each output's first tap falls in the column sums.
    std::vector<int> starts(static_cast<std::size_t>(xs.count()));
    for (int k = 0; k < xs.count(); ++k)
        starts[static_cast<std::size_t>(k)] = xs.start(k) - first_column + reach_left;
    for (int row = 0; row < ys.count(); ++row) {
        sum_down(plane, ys, row, first_column, columns, sums);
        for (int c = 1; c <= reach_left; ++c)
            sums[-c] = sums[0];
        for (int c = 0; c < reach_right; ++c)
            sums[columns + c] = sums[columns - 1];
        sum_across(xs, starts.data(), column_sums.data(), out.data() + static_cast<std::size_t>(row) * xs.count());
    }
}

// One row blurred across: output x is the kernel against the padded row from x on, eight outputs at
// a time.
PELLIX_COMPOSITOR_CLONES void blur_across(const float* padded, const float* kernel, int taps, int width, float* out)
{
    int x = 0;
    for (; x + filter_lanes <= width; x += filter_lanes) {
        Vector sum = {};
        for (int i = 0; i < taps; ++i)
            sum += kernel[i] * PELLIX_LOAD(padded + x + i);
        *reinterpret_cast<UnalignedVector*>(out + x) = sum;
    }
    for (; x < width; ++x) {
        float sum = 0;
        for (int i = 0; i < taps; ++i)
            sum += kernel[i] * padded[x + i];
        out[x] = sum;
    }
}

// One row of the vertical blur with the detail it removes added back `amount` times: the kernel
// down `rows` (one pointer a tap, the edge rows repeated) eight columns at a time, kept in
// registers rather than summed into a row in memory once a tap.
PELLIX_COMPOSITOR_CLONES void sharpen_row(const float* const* rows, const float* kernel, int taps, const float* original,
    float amount, int width, float* out)
{
    int x = 0;
    for (; x + filter_lanes <= width; x += filter_lanes) {
        Vector blurred = {};
        for (int i = 0; i < taps; ++i)
            blurred = blurred + kernel[i] * PELLIX_LOAD(rows[i] + x);
        const Vector o = PELLIX_LOAD(original + x);
        *reinterpret_cast<UnalignedVector*>(out + x) = o + amount * (o - blurred);
    }
    for (; x < width; ++x) {
        float blurred = 0;
        for (int i = 0; i < taps; ++i)
            blurred = blurred + kernel[i] * rows[i][x];
        out[x] = original[x] + amount * (original[x] - blurred);
    }
}

// Unsharp masking of the luminance: the detail a Gaussian of `radius` removes, added back
// `sharpness` times.
void sharpen(std::vector<float>& luma, int width, int height, const Sharpening& sharpening, std::vector<float>& across,
    std::vector<float>& sharpened)
{
    const double sigma = sharpening.radius;
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    const int taps = 2 * reach + 1;
    std::vector<float> kernel(static_cast<std::size_t>(taps));
    float total = 0;
    for (int i = -reach; i <= reach; ++i) {
        kernel[static_cast<std::size_t>(i + reach)] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
        total += kernel[static_cast<std::size_t>(i + reach)];
    }
    for (float& weight : kernel)
        weight /= total;
    across.resize(luma.size());
    // Each row with its edge pixels repeated `reach` times on both sides, so no index is clamped.
    std::vector<float> padded(static_cast<std::size_t>(width + 2 * reach));
    for (int y = 0; y < height; ++y) {
        const float* in = luma.data() + static_cast<std::size_t>(y) * width;
        std::copy(in, in + width, padded.begin() + reach);
        std::fill(padded.begin(), padded.begin() + reach, in[0]);
        std::fill(padded.end() - reach, padded.end(), in[width - 1]);
        blur_across(padded.data(), kernel.data(), taps, width, across.data() + static_cast<std::size_t>(y) * width);
    }
    const auto amount = static_cast<float>(sharpening.sharpness);
    std::vector<const float*> rows(static_cast<std::size_t>(taps));
    sharpened.resize(luma.size());
    for (int y = 0; y < height; ++y) {
        for (int i = -reach; i <= reach; ++i)
            rows[static_cast<std::size_t>(i + reach)]
                = across.data() + static_cast<std::size_t>(std::clamp(y + i, 0, height - 1)) * width;
        sharpen_row(rows.data(), kernel.data(), taps, luma.data() + static_cast<std::size_t>(y) * width, amount, width,
            sharpened.data() + static_cast<std::size_t>(y) * width);
    }
    luma.swap(sharpened);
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

// Written as compares that map onto the vector minimum and maximum, and through a signed
// conversion, which the vector units have, so that the row loop vectorises.
std::uint32_t to_byte(float value)
{
    const float low = value < 0.0F ? 0.0F : value;
    const float bounded = low > 255.0F ? 255.0F : low;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(bounded + 0.5F));
}

using Lanes = float __attribute__((vector_size(32)));
using UnalignedLanes = float __attribute__((vector_size(32), aligned(4)));
using WholeLanes = std::int32_t __attribute__((vector_size(32)));
using UnalignedWholeLanes = std::int32_t __attribute__((vector_size(32), aligned(4)));

// Eight pixels at a time, then one at a time for the rest of the row.
PELLIX_COMPOSITOR_CLONES void convert_row(
    const YuvToRgb& m, const float* luma, const float* blue, const float* red, int width, std::uint32_t* out)
{
    const Lanes zero = {};
    const Lanes top = zero + 255.0F;
    // A macro: a vector returned from a function would change the calling convention between the
    // processor levels.
#define PELLIX_BYTE_LANES(value)                                                                                       \
    __builtin_convertvector(((value) < zero ? zero : ((value) > top ? top : (value))) + 0.5F, WholeLanes)
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const Lanes l = (*reinterpret_cast<const UnalignedLanes*>(luma + x) - m.luma_offset) * m.luma_gain;
        const Lanes u = (*reinterpret_cast<const UnalignedLanes*>(blue + x) - 128.0F) * m.chroma_gain;
        const Lanes v = (*reinterpret_cast<const UnalignedLanes*>(red + x) - 128.0F) * m.chroma_gain;
        const Lanes r = l + m.red_v * v;
        const Lanes g = l + m.green_u * u + m.green_v * v;
        const Lanes b = l + m.blue_u * u;
        const WholeLanes pixels = PELLIX_BYTE_LANES(r) << 16 | PELLIX_BYTE_LANES(g) << 8 | PELLIX_BYTE_LANES(b)
            | static_cast<std::int32_t>(0xff000000U);
        *reinterpret_cast<UnalignedWholeLanes*>(out + x) = pixels;
    }
#undef PELLIX_BYTE_LANES
    for (; x < width; ++x) {
        const float l = (luma[x] - m.luma_offset) * m.luma_gain;
        const float u = (blue[x] - 128) * m.chroma_gain;
        const float v = (red[x] - 128) * m.chroma_gain;
        out[x] = 0xff000000U | to_byte(l + m.red_v * v) << 16 | to_byte(l + m.green_u * u + m.green_v * v) << 8
            | to_byte(l + m.blue_u * u);
    }
}

} // namespace

const FilterBank& reused_bank(
    std::optional<FilterBank>& kept, int count, double first, double step, int lowest, int highest)
{
    if (!kept || !kept->made_for(count, first, step, lowest, highest))
        kept.emplace(count, first, step, lowest, highest);
    return *kept;
}

FilterBank::FilterBank(int count, double first, double step, int lowest, int highest)
    : m_count(count)
    , m_first(first)
    , m_step(step)
    , m_lowest(lowest)
    , m_highest(highest)
{
    const double widening = std::max(1.0, step);
    // Padded with weightless taps to whole vectors.
    const int reached = static_cast<int>(std::ceil(2 * lobes * widening)) + 1;
    m_taps = (reached + filter_lanes - 1) / filter_lanes * filter_lanes;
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

PlacedImage* ScreenScaler::scale(const PlanarImage& source, const SourceWindow& window, const Rect& content,
    const std::optional<Sharpening>& sharpening, const std::optional<Rect>& reads_within)
{
    if (content.empty() || source.width <= 0 || source.height <= 0 || !(window.width > 0) || !(window.height > 0))
        return nullptr;
    const double left_edge = std::floor(content.x);
    const double top_edge = std::floor(content.y);
    const int width = static_cast<int>(std::ceil(content.max_x()) - left_edge);
    const int height = static_cast<int>(std::ceil(content.max_y()) - top_edge);
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768)
        return nullptr;

    const double step_x = window.width / content.w;
    const double step_y = window.height / content.h;
    // Source position (pixel edges) of output pixel 0's centre.
    const double edge_x = window.left + (left_edge + 0.5 - content.x) * step_x;
    const double edge_y = window.top + (top_edge + 0.5 - content.y) * step_y;
    // Taps stay within the window's pixels: the window repeats its own edge, never what the crop cut.
    const Rect reads = reads_within.value_or(Rect{window.left, window.top, window.width, window.height});
    const int low_x = std::clamp(static_cast<int>(std::floor(reads.x)), 0, source.width - 1);
    const int high_x = std::clamp(static_cast<int>(std::ceil(reads.max_x())) - 1, low_x, source.width - 1);
    const int low_y = std::clamp(static_cast<int>(std::floor(reads.y)), 0, source.height - 1);
    const int high_y = std::clamp(static_cast<int>(std::ceil(reads.max_y())) - 1, low_y, source.height - 1);
    const FilterBank& luma_x = reused_bank(m_luma_x, width, edge_x - 0.5, step_x, low_x, high_x);
    const FilterBank& luma_y = reused_bank(m_luma_y, height, edge_y - 0.5, step_y, low_y, high_y);
    // Chroma is resampled for every other output pixel each way, as the frame is encoded as 4:2:0
    // again, at the middle of each 2 × 2 block. Its samples are taken to stand at the middle of
    // their blocks both ways, as FFmpeg's scaler writes them (so do our recordings) and as the
    // engines' decoders show them: read as sitting with the left column, every colour edge moved
    // half a source pixel to the left of its luma edge, more under a zoom.
    const int chroma_width = (width + 1) / 2;
    const int chroma_height = (height + 1) / 2;
    const double block_x = window.left + (left_edge + 1 - content.x) * step_x;
    const double block_y = window.top + (top_edge + 1 - content.y) * step_y;
    const FilterBank& chroma_x = reused_bank(m_chroma_x, chroma_width, block_x / 2 - 0.5, step_x, low_x / 2,
        std::min(high_x / 2, source.chroma_width() - 1));
    const FilterBank& chroma_y = reused_bank(m_chroma_y, chroma_height, block_y / 2 - 0.5, step_y, low_y / 2,
        std::min(high_y / 2, source.chroma_height() - 1));

    resample_plane({source.y, source.y_stride}, luma_x, luma_y, m_luma, m_column_sums);
    resample_plane({source.u, source.u_stride}, chroma_x, chroma_y, m_blue, m_column_sums);
    resample_plane({source.v, source.v_stride}, chroma_x, chroma_y, m_red, m_column_sums);
    if (sharpening)
        sharpen(m_luma, width, height, *sharpening, m_across, m_sharpened);

    const YuvToRgb m = conversion_of(source);
    PlacedImage& layer = m_layer;
    layer.image.reshape(width, height);
    layer.x = static_cast<int>(left_edge);
    layer.y = static_cast<int>(top_edge);
    m_row_blue.resize(static_cast<std::size_t>(2 * chroma_width));
    m_row_red.resize(m_row_blue.size());
    for (int y = 0; y < height; ++y) {
        // Each chroma sample stands for its 2 × 2 block.
        if (y % 2 == 0) {
            const float* blue_row = m_blue.data() + static_cast<std::size_t>(y / 2) * chroma_width;
            const float* red_row = m_red.data() + static_cast<std::size_t>(y / 2) * chroma_width;
            for (int c = 0; c < chroma_width; ++c) {
                m_row_blue[static_cast<std::size_t>(2 * c)] = m_row_blue[static_cast<std::size_t>(2 * c + 1)] = blue_row[c];
                m_row_red[static_cast<std::size_t>(2 * c)] = m_row_red[static_cast<std::size_t>(2 * c + 1)] = red_row[c];
            }
        }
        convert_row(m, m_luma.data() + static_cast<std::size_t>(y) * width, m_row_blue.data(), m_row_red.data(), width,
            layer.image.row(y));
    }
    return &layer;
}

std::vector<Span> opaque_spans(const PlacedImage& coverage, int canvas_width, int canvas_height)
{
    std::vector<Span> spans(static_cast<std::size_t>(std::max(0, canvas_height)));
    for (int y = std::max(0, coverage.y); y < std::min(canvas_height, coverage.y + coverage.image.height()); ++y) {
        const std::uint32_t* mask = coverage.image.row(y - coverage.y);
        int begin = 0;
        while (begin < coverage.image.width() && (mask[begin] >> 24) != 255)
            ++begin;
        int end = begin;
        while (end < coverage.image.width() && (mask[end] >> 24) == 255)
            ++end;
        spans[static_cast<std::size_t>(y)] = {std::clamp(coverage.x + begin, 0, canvas_width),
            std::clamp(coverage.x + end, 0, canvas_width)};
    }
    return spans;
}

void composite_masked(
    Canvas& canvas, const PlacedImage& layer, const PlacedImage& coverage, const std::vector<Span>& inside)
{
    composite_masked(canvas, layer, coverage.image, coverage.x, coverage.y, inside);
}

void composite_masked(Canvas& canvas, const PlacedImage& layer, const Canvas& coverage, int coverage_x, int coverage_y,
    const std::vector<Span>& inside)
{
    const int left = std::max({0, layer.x, coverage_x});
    const int right = std::min({canvas.width(), layer.x + layer.image.width(), coverage_x + coverage.width()});
    const int first = std::max({0, layer.y, coverage_y});
    const int last = std::min({canvas.height(), layer.y + layer.image.height(), coverage_y + coverage.height()});
    const auto blend = [&](std::uint32_t* out, const std::uint32_t* in, const std::uint32_t* mask, int from, int to) {
        for (int x = from; x < to; ++x) {
            const std::uint32_t c = mask[x] >> 24;
            if (c != 0)
                out[x] = over(scaled(in[x], c), out[x]);
        }
    };
    for (int y = first; y < last; ++y) {
        std::uint32_t* out = canvas.row(y);
        const std::uint32_t* in = layer.image.row(y - layer.y) - layer.x;
        const std::uint32_t* mask = coverage.row(y - coverage_y) - coverage_x;
        const Span span = inside[static_cast<std::size_t>(y)];
        const int begin = std::clamp(span.begin, left, right);
        const int end = std::clamp(span.end, begin, right);
        blend(out, in, mask, left, begin);
        std::copy(in + begin, in + end, out + begin);
        blend(out, in, mask, end, right);
    }
}

} // namespace pellix_bridge::compositor
