/*
 * Checks picture sizing, turning by Exif orientation and scaling on small pictures built in
 * memory, so that each expected value can be worked out by hand. Pictures hold three bytes per
 * pixel, row after row, and the tests find pixel (x, y) at byte (y * width + x) * 3. The turning
 * test marks pixels with their own coordinates, while the scaling test uses patterns whose average
 * is known beforehand.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/picture_geometry.hpp"

namespace pellix_bridge::media {
namespace {

// A picture whose pixel (x, y) holds the bytes x, y, 7.
Picture numbered(int width, int height)
{
    Picture picture{width, height, {}};
    // Rows go in the outer loop because the pixels are appended in storage order. A coordinate has
    // to fit one byte to be recognised again, so neither side may exceed 256.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7});
    return picture;
}

TEST(PictureGeometry, FitsTheLongerSideAndNeverEnlarges)
{
    struct Case {
        std::string name;
        PictureSize size;
        int max;
        PictureSize fitted;
    };
    // The shorter side follows the longer one's scale: 3000 * 1024 / 4000 = 768, and 333 * 100 /
    // 1000 = 33.3 gives 33. The strip works out at 2 * 100 / 10000 = 0.02, which would round to
    // nothing, so it is held at 1.
    const Case cases[] = {
        {"landscape photo", {4000, 3000}, 1024, {1024, 768}},
        {"portrait photo", {3000, 4000}, 1024, {768, 1024}},
        {"rounded to the nearest pixel", {1000, 333}, 100, {100, 33}},
        {"a thin strip keeps one pixel", {10000, 2}, 100, {100, 1}},
        {"already within", {800, 600}, 1024, {800, 600}},
        {"exactly the largest size", {1024, 10}, 1024, {1024, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureSize fitted = fitted_size(c.size, c.max);
        EXPECT_EQ(fitted.width, c.fitted.width);
        EXPECT_EQ(fitted.height, c.fitted.height);
    }
}

TEST(PictureGeometry, TurnsAndMirrorsByEveryExifOrientation)
{
    // Where the stored pixels (0,0), (2,0) and (0,1) of a 3 x 2 picture are shown.
    struct Case {
        int orientation;
        PictureSize shown;
        std::vector<std::pair<int, int>> places;
    };
    // Orientations 5 to 8 swap the sides. For 6, stored (x, y) is shown at (1 - y, x), so (2, 0)
    // lands on (1, 2).
    const Case cases[] = {
        {1, {3, 2}, {{0, 0}, {2, 0}, {0, 1}}},
        {2, {3, 2}, {{2, 0}, {0, 0}, {2, 1}}},
        {3, {3, 2}, {{2, 1}, {0, 1}, {2, 0}}},
        {4, {3, 2}, {{0, 1}, {2, 1}, {0, 0}}},
        {5, {2, 3}, {{0, 0}, {0, 2}, {1, 0}}},
        {6, {2, 3}, {{1, 0}, {1, 2}, {0, 0}}},
        {7, {2, 3}, {{1, 2}, {1, 0}, {0, 2}}},
        {8, {2, 3}, {{0, 2}, {0, 0}, {1, 2}}},
        // Out of range: as stored.
        {9, {3, 2}, {{0, 0}, {2, 0}, {0, 1}}},
    };
    const std::pair<int, int> stored[] = {{0, 0}, {2, 0}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const Picture shown = upright(numbered(3, 2), c.orientation);
        // The size has to match before any pixel is read, since the index below is computed from
        // the shown width.
        ASSERT_EQ(shown.width, c.shown.width);
        ASSERT_EQ(shown.height, c.shown.height);
        for (std::size_t index = 0; index < 3; ++index) {
            const auto [x, y] = c.places[index];
            const std::size_t at = (static_cast<std::size_t>(y) * shown.width + x) * 3;
            EXPECT_EQ(shown.rgb[at], stored[index].first) << index;
            EXPECT_EQ(shown.rgb[at + 1], stored[index].second) << index;
        }
    }
}

TEST(PictureGeometry, ShrinkingFineDetailAveragesItInsteadOfAliasing)
{
    // One-pixel black and white columns: a filter not widened to the scale would pick out stripes.
    Picture stripes{400, 40, {}};
    for (int y = 0; y < stripes.height; ++y)
        for (int x = 0; x < stripes.width; ++x) {
            const std::uint8_t value = x % 2 == 0 ? 0 : 255;
            stripes.rgb.insert(stripes.rgb.end(), {value, value, value});
        }
    // Each target column covers four source columns, two black and two white, hence a mean of
    // 127.5.
    const Picture shrunk = lanczos_scaled(stripes, {100, 10});
    ASSERT_EQ(shrunk.rgb.size(), 100u * 10u * 3u);
    // The two outermost columns see the pattern through a cut-off filter.
    for (int y = 0; y < 10; ++y)
        for (int x = 2; x < 98; ++x)
            ASSERT_NEAR(shrunk.rgb[(static_cast<std::size_t>(y) * 100 + x) * 3], 127.5, 3.0) << x << "," << y;

    // A flat colour stays exactly that colour, edges included.
    Picture flat{333, 77, std::vector<std::uint8_t>(333 * 77 * 3, 200)};
    // Neither 333 to 100 nor 77 to 23 is a whole ratio, so the filter weights differ from pixel to
    // pixel and must still add up to one.
    const Picture small = lanczos_scaled(flat, {100, 23});
    for (const std::uint8_t value : small.rgb)
        ASSERT_EQ(value, 200);
}

} // namespace
} // namespace pellix_bridge::media
