/*
 * Checks the pixel arithmetic behind screen frames: limiting the frame rate, fitting one size into
 * another, letterboxing pictures and drawing a cursor. Picture holds a small image in memory and
 * lends views of it to the code under test, and rgb_at() reads single pixels back, so expectations
 * are plain colour numbers. None of these tests asks for a display.
 */
#include "stream/screen_frame.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_capture/stream/screen_stream.hpp"

namespace pellix_capture::stream {
namespace {

// A B,G,R,X picture of one colour per pixel, read back as 0xRRGGBB.
struct Picture {
    // The size is widened to std::size_t before multiplying, so the product is not computed in 32
    // bits. The body can call set() because all members are initialised by then.
    Picture(std::uint32_t picture_width, std::uint32_t picture_height, std::uint32_t rgb)
        : width(picture_width)
        , height(picture_height)
        , bytes(std::size_t{picture_width} * picture_height * 4)
    {
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                set(x, y, rgb);
    }

    void set(std::uint32_t x, std::uint32_t y, std::uint32_t rgb)
    {
        // Rows follow each other without padding: in a picture 8 wide, pixel (1, 2) starts at byte
        // (2 × 8 + 1) × 4 = 68. Nothing is checked here, so x and y must lie inside the picture.
        std::uint8_t* pixel = bytes.data() + (std::size_t{y} * width + x) * 4;
        pixel[0] = rgb & 0xFF;
        pixel[1] = (rgb >> 8) & 0xFF;
        pixel[2] = (rgb >> 16) & 0xFF;
        pixel[3] = 0;
    }

    // Both views point into bytes and own nothing, so the picture must outlive them.
    PixelView view() { return PixelView{bytes.data(), width, height, std::size_t{width} * 4}; }
    ConstPixelView const_view() const { return ConstPixelView{bytes.data(), width, height, std::size_t{width} * 4}; }

    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint8_t> bytes;
};

std::uint32_t rgb_at(const ConstPixelView& view, std::uint32_t x, std::uint32_t y)
{
    // Steps by the view's own stride, so it also reads frames whose rows are longer than their
    // pixels. The fourth byte is ignored.
    const std::uint8_t* pixel = view.data + y * view.stride + std::size_t{x} * 4;
    return std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[0];
}

TEST(FrameRate, IsKeptWithinOneToOneHundredTwenty)
{
    struct Case {
        std::uint32_t asked;
        std::uint32_t used;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{15, 15}, Case{60, 60}, Case{120, 120}, Case{240, 120}}) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(clamp_frame_rate(c.asked), c.used);
    }
}

TEST(FitInside, KeepsTheAspectAndCentres)
{
    struct Case {
        const char* name;
        std::uint32_t source_width, source_height, frame_width, frame_height;
        FitRect expected;
    };
    // 800 × 200 scales by 0.8 to 640 × 160, leaving (480 - 160) / 2 = 160 above. 200 × 800 scales
    // by 0.6 to 120 × 480, leaving 260 at the left. 101 × 51 would come to about 102 × 51.5, and
    // the full 52 is expected, without a thin bar.
    const Case cases[] = {
        {"same size", 640, 480, 640, 480, {0, 0, 640, 480}},
        {"same aspect, smaller", 320, 240, 640, 480, {0, 0, 640, 480}},
        {"wider: bars above and below", 800, 200, 640, 480, {0, 160, 640, 160}},
        {"taller: bars left and right", 200, 800, 640, 480, {260, 0, 120, 480}},
        {"one pixel short of the even size", 101, 51, 102, 52, {0, 0, 102, 52}},
        {"empty picture", 0, 10, 640, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_inside(c.source_width, c.source_height, c.frame_width, c.frame_height), c.expected);
    }
}

// A window that shrinks to a quarter and changes its aspect during a recording still fills frames
// of the movie's size: scaled, centred, with black bars, and the old picture does not linger.
TEST(Letterbox, FitsPicturesOfChangingSizeIntoTheFrame)
{
    Letterbox letterbox(8, 4);
    Picture first(8, 4, 0xFF0000);
    ConstPixelView frame = letterbox.fit(first.const_view());
    ASSERT_EQ(frame.width, 8u);
    ASSERT_EQ(frame.height, 4u);
    EXPECT_EQ(rgb_at(frame, 0, 0), 0xFF0000u);
    EXPECT_EQ(rgb_at(frame, 7, 3), 0xFF0000u);

    // Square: 4 × 4 in the middle, bars of 2 at each side.
    Picture square(2, 2, 0x00FF00);
    // One corner differs so that a flipped or shifted picture is noticed. Doubled and moved right
    // by 2, this pixel covers x 4 to 5 and y 2 to 3 of the frame.
    square.set(1, 1, 0x0000FF);
    frame = letterbox.fit(square.const_view());
    // This pixel was red in the previous frame, so black shows that the bars are painted anew.
    EXPECT_EQ(rgb_at(frame, 0, 0), 0x000000u);
    EXPECT_EQ(rgb_at(frame, 1, 3), 0x000000u);
    EXPECT_EQ(rgb_at(frame, 2, 0), 0x00FF00u);
    EXPECT_EQ(rgb_at(frame, 5, 3), 0x0000FFu);
    EXPECT_EQ(rgb_at(frame, 6, 2), 0x000000u);
    EXPECT_EQ(rgb_at(frame, 7, 3), 0x000000u);
}

TEST(BlendCursor, DrawsPremultipliedPixelsAndClipsAtTheEdges)
{
    Picture picture(4, 4, 0x808080);
    // Opaque white, half-transparent black (premultiplied: colour 0, alpha 128), and transparent.
    const std::vector<std::uint32_t> cursor = {0xFFFFFFFF, 0x80000000, 0x00000000, 0xFFFFFFFF};
    // At (3, -1) the top row and the right column fall outside. If the right column wrapped round,
    // its white pixel would land on (0, 1), which is checked below.
    blend_cursor(picture.view(), cursor, 2, 2, 3, -1);
    blend_cursor(picture.view(), cursor, 2, 2, 0, 0);
    const ConstPixelView view = picture.const_view();
    EXPECT_EQ(rgb_at(view, 0, 0), 0xFFFFFFu);
    // Half-covered grey: 0 + 128 × (255 - 128) / 255 is about 64, or 0x40.
    EXPECT_EQ(rgb_at(view, 1, 0), 0x404040u);
    EXPECT_EQ(rgb_at(view, 0, 1), 0x808080u);
    EXPECT_EQ(rgb_at(view, 1, 1), 0xFFFFFFu);
    // Only the cursor's bottom-left pixel (transparent) lands on the picture at (3, 0).
    EXPECT_EQ(rgb_at(view, 3, 0), 0x808080u);
    // Diagonally next to the 2 × 2 cursor at (0, 0), so it must keep the background.
    EXPECT_EQ(rgb_at(view, 2, 2), 0x808080u);
}

} // namespace
} // namespace pellix_capture::stream
