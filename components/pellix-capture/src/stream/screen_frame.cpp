/*
 * Blends a pointer image into a 32-bit picture in place and copies pictures, scaled by nearest
 * pixel, into a frame buffer of fixed size. The blending works in the picture's own pixels, so a
 * pointer drawn before the fit is scaled along with the rest. The fit takes its rectangle from the
 * aspect comparison and keeps it, with a column lookup table and the black bars, until the
 * picture's size changes; source rows are worked out afresh on each call.
 */
#include "stream/screen_frame.hpp"

#include <algorithm>
#include <cstring>

namespace pellix_capture::stream {
namespace {

// The source pixel whose centre lies nearest the centre of pixel `index` of `length` target pixels.
std::uint32_t source_index(std::uint32_t index, std::uint32_t length, std::uint32_t source_length)
{
    // Doubling both sides keeps the half-pixel centres in integers: target pixel 1 of 4 over 8
    // source pixels gives 3 * 8 / 8 = 3. Equal lengths map each index to itself.
    const std::uint64_t position = (2 * std::uint64_t{index} + 1) * source_length / (2 * std::uint64_t{length});
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(position, source_length - 1));
}

} // namespace

void blend_cursor(PixelView picture, std::span<const std::uint32_t> argb, std::uint32_t width, std::uint32_t height,
    std::int64_t left, std::int64_t top)
{
    if (argb.size() < std::size_t{width} * height)
        return;
    // Clips in the pointer image's own coordinates: with top = -5 drawing starts at its row 5, and
    // with top = 95 in a picture 100 high it ends before row 5. An image wholly outside leaves an
    // empty range, so the loops do nothing.
    const std::int64_t first_row = std::max<std::int64_t>(0, -top);
    const std::int64_t last_row = std::min<std::int64_t>(height, std::int64_t{picture.height} - top);
    const std::int64_t first_column = std::max<std::int64_t>(0, -left);
    const std::int64_t last_column = std::min<std::int64_t>(width, std::int64_t{picture.width} - left);
    for (std::int64_t row = first_row; row < last_row; ++row) {
        std::uint8_t* target = picture.data + static_cast<std::size_t>(top + row) * picture.stride;
        for (std::int64_t column = first_column; column < last_column; ++column) {
            const std::uint32_t pixel = argb[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column)];
            const std::uint32_t alpha = pixel >> 24;
            if (alpha == 0)
                continue;
            std::uint8_t* out = target + static_cast<std::size_t>(left + column) * 4;
            const std::uint32_t keep = 255 - alpha;
            // Premultiplied: source + destination × (1 − alpha), each channel.
            for (int channel = 0; channel < 3; ++channel) {
                const std::uint32_t source = (pixel >> (8 * channel)) & 0xFF;
                // Adding 127 rounds the division to nearest: source 64 at alpha 128 over 200 gives
                // 64 + (200 * 127 + 127) / 255 = 164. The cap stops a colour larger than its alpha
                // from wrapping round to dark. The fourth byte stays as it was.
                out[channel] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, source + (out[channel] * keep + 127) / 255));
            }
        }
    }
}

FitRect fit_inside(
    std::uint32_t source_width, std::uint32_t source_height, std::uint32_t frame_width, std::uint32_t frame_height)
{
    // Without this return, the minimum of 1 below would give an empty source a strip with no
    // pixels to fill it.
    if (source_width == 0 || source_height == 0)
        return {};
    // Compare the aspects by cross-multiplying, so that equal aspects fill the frame exactly.
    const std::uint64_t wide = std::uint64_t{source_width} * frame_height;
    const std::uint64_t tall = std::uint64_t{source_height} * frame_width;
    FitRect rect{0, 0, frame_width, frame_height};
    // A source wider than the frame gets bars above and below: 1920 × 1080 in 1280 × 1024 becomes
    // 1280 × 720 at y = 152. The height is rounded to nearest but is at least 1, so a very flat
    // picture still shows.
    if (wide > tall) {
        rect.height = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(1, (std::uint64_t{source_height} * frame_width + source_width / 2) / source_width));
        rect.height = std::min(rect.height, frame_height);
        rect.y = (frame_height - rect.height) / 2;
    } else if (wide < tall) {
        rect.width = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(1, (std::uint64_t{source_width} * frame_height + source_height / 2) / source_height));
        rect.width = std::min(rect.width, frame_width);
        rect.x = (frame_width - rect.width) / 2;
    }
    return rect;
}

Letterbox::Letterbox(std::uint32_t frame_width, std::uint32_t frame_height)
    : m_frame_width(frame_width)
    , m_frame_height(frame_height)
{
}

ConstPixelView Letterbox::fit(ConstPixelView picture)
{
    const std::size_t frame_stride = std::size_t{m_frame_width} * 4;
    // The clearing in here matters after the first size too: the buffer keeps its length, so a
    // smaller rectangle would otherwise leave the edges of the old picture in the bars.
    if (picture.width != m_source_width || picture.height != m_source_height) {
        m_source_width = picture.width;
        m_source_height = picture.height;
        m_rect = fit_inside(picture.width, picture.height, m_frame_width, m_frame_height);
        m_columns.resize(m_rect.width);
        // Made on first use: a source of the frame's own size never needs it.
        m_frame.resize(std::size_t{m_frame_width} * m_frame_height * 4);
        for (std::uint32_t column = 0; column < m_rect.width; ++column)
            m_columns[column] = source_index(column, m_rect.width, picture.width);
        // The bars are drawn once per size: the rectangle inside is all that changes per frame.
        std::fill(m_frame.begin(), m_frame.end(), std::uint8_t{0});
    }
    for (std::uint32_t row = 0; row < m_rect.height; ++row) {
        const std::uint8_t* source =
            picture.data + source_index(row, m_rect.height, picture.height) * picture.stride;
        std::uint8_t* target = m_frame.data() + (m_rect.y + row) * frame_stride + std::size_t{m_rect.x} * 4;
        // Equal widths make the column table the identity, so the whole row can be copied at once.
        if (m_rect.width == picture.width) {
            std::memcpy(target, source, std::size_t{picture.width} * 4);
            continue;
        }
        for (std::uint32_t column = 0; column < m_rect.width; ++column)
            std::memcpy(target + std::size_t{column} * 4, source + std::size_t{m_columns[column]} * 4, 4);
    }
    return ConstPixelView{m_frame.data(), m_frame_width, m_frame_height, frame_stride};
}

} // namespace pellix_capture::stream
