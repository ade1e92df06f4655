#pragma once

// The screen layer: the visible window of a 4:2:0 picture resampled into the content rectangle
// with a separable Lanczos-3 filter, luma at full and chroma at half resolution, straight from the
// decoded planes. Windows are fractional: a slow zoom moves by fractions of a source pixel each
// frame, and rounding the window to whole pixels would make it judder.

#include <optional>
#include <vector>

#include "compositor/canvas.hpp"
#include "compositor/geometry.hpp"
#include "compositor/planar_image.hpp"

namespace pellix_bridge::compositor {

// Taps come in whole vectors of this many.
inline constexpr int filter_lanes = 8;

// Lanczos-3 weights from source samples to output samples, widened by the reduction when
// shrinking so nothing aliases. Taps beyond [lowest, highest] read the edge sample.
class FilterBank {
public:
    // Output sample k (0 ≤ k < count) sits at source sample position first + k·step (positions
    // count sample centres, 0 being the first sample's).
    FilterBank(int count, double first, double step, int lowest, int highest);

    int count() const { return m_count; }
    int taps() const { return m_taps; }
    // First source sample read for output k; taps() weights follow, indices clamped as said.
    int start(int k) const { return m_starts[static_cast<std::size_t>(k)]; }
    const float* weights(int k) const { return m_weights.data() + static_cast<std::size_t>(k) * m_taps; }
    int lowest() const { return m_lowest; }
    int highest() const { return m_highest; }
    // Whether this bank is the one those arguments make: a still zoom asks for the same banks
    // frame after frame, and making them costs two sines a tap.
    bool made_for(int count, double first, double step, int lowest, int highest) const
    {
        return count == m_count && first == m_first && step == m_step && lowest == m_lowest && highest == m_highest;
    }

private:
    int m_count;
    double m_first;
    double m_step;
    int m_taps;
    int m_lowest;
    int m_highest;
    std::vector<int> m_starts;
    std::vector<float> m_weights;
};

// The bank those arguments make, kept in `kept` and made afresh only when they change.
const FilterBank& reused_bank(
    std::optional<FilterBank>& kept, int count, double first, double step, int lowest, int highest);

// Keeps the planes and the layer of one frame for the next, so that a frame allocates nothing.
class ScreenScaler {
public:
    // The window of `source` filling `content`, over the whole pixels that `content` touches (an
    // opaque layer to be clipped by the content shape), valid until the next call; the overlays
    // draw on it. Sharpened in luminance when asked. Taps read only source pixels within
    // `reads_within` (source pixels; the window's own when absent), the edge repeating beyond.
    // None for an empty content rectangle or an empty source.
    PlacedImage* scale(const PlanarImage& source, const SourceWindow& window, const Rect& content,
        const std::optional<Sharpening>& sharpening, const std::optional<Rect>& reads_within = std::nullopt);

private:
    std::optional<FilterBank> m_luma_x;
    std::optional<FilterBank> m_luma_y;
    std::optional<FilterBank> m_chroma_x;
    std::optional<FilterBank> m_chroma_y;
    std::vector<float> m_luma;
    std::vector<float> m_blue;
    std::vector<float> m_red;
    std::vector<float> m_column_sums;
    std::vector<float> m_across;
    std::vector<float> m_sharpened;
    std::vector<float> m_row_blue;
    std::vector<float> m_row_red;
    PlacedImage m_layer;
};

// Canvas columns [begin, end) of one row.
struct Span {
    int begin = 0;
    int end = 0;
};

// Per canvas row, the columns where `coverage` is fully opaque (one run: the content shapes are
// convex); empty rows outside it.
std::vector<Span> opaque_spans(const PlacedImage& coverage, int canvas_width, int canvas_height);

// The opaque `layer` over `canvas` through `coverage`'s alpha (0 outside it): within `inside` (as
// opaque_spans gives it) the layer is copied, only the anti-aliased edge is blended.
void composite_masked(
    Canvas& canvas, const PlacedImage& layer, const PlacedImage& coverage, const std::vector<Span>& inside);
// The same with the coverage picture's top-left pixel at canvas (coverage_x, coverage_y).
void composite_masked(Canvas& canvas, const PlacedImage& layer, const Canvas& coverage, int coverage_x, int coverage_y,
    const std::vector<Span>& inside);

} // namespace pellix_bridge::compositor
