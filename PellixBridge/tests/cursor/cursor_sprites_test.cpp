/*
 * Tests the cursor pictures sent to the back end as JSON with base64 PNG data. The reply is read
 * by the real domain reader, and each picture is decoded with libpng and compared with its source.
 * That source is the installed theme, loaded directly through libXcursor, or the built-in drawings
 * when no theme can be found. Sizes and hot spots are in points, while the pictures have four
 * pixels to a point. The environment must be set before the reply is requested, because it decides
 * which source is used.
 */
#include "cursor/cursor_images.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <png.h>
#include <unistd.h>

#include "PellixBridge.h"
#include "pellix_core/domain/cursor_sprite.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_testing/scoped_environment.hpp"

// Last: Xlib defines macros (Bool) that the headers above use as names.
#include <X11/Xcursor/Xcursor.h>

namespace pellix_bridge::cursor {
namespace {

using pellix_core::domain::editor::CursorSprite;
using pellix_testing::ScopedEnvironment;

TEST(SpritePixelSize, FourTimesThePointSizeRoundedUp)
{
    struct Case {
        const char* name;
        double width;
        double height;
        std::optional<PixelSize> expected;
    };
    const std::vector<Case> cases = {
        {"whole points", 17, 23, PixelSize{68, 92}},
        {"fractional points round up", 16.2, 16.2, PixelSize{65, 65}},
        {"a theme's nominal size", 24, 24, PixelSize{96, 96}},
        {"a sliver still has a pixel", 0.1, 24, PixelSize{1, 96}},
        {"no width", 0, 24, std::nullopt},
        {"negative height", 24, -1, std::nullopt},
        {"not a number", std::nan(""), 24, std::nullopt},
        {"far too large", 1e12, 24, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sprite_pixel_size(c.width, c.height), c.expected);
    }
}

// Decodes independently of the bridge's encoder, so that a mistake there cannot cancel itself out.
// A symbol outside the alphabet makes the whole result empty, which then fails as a PNG.
std::string decode_base64(std::string_view text)
{
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (char symbol : text) {
        if (symbol == '=')
            break;
        const auto value = alphabet.find(symbol);
        if (value == std::string_view::npos)
            return {};
        // Each symbol adds six bits, and count is how many have not been written yet. For "Zg=="
        // the values 25 and 32 make 1632 with 12 bits waiting; shifting right by 4 gives 102, the
        // letter f, and the four spare bits are dropped at the padding. Older bits may run off the
        // top of the integer, since only the lowest ones are read.
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

// Pixels are stored row by row without padding, four bytes each, so alpha sits at every index that
// leaves 3 when divided by 4.
struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

std::optional<DecodedPng> decode_png(const std::string& bytes)
{
    png_image image{};
    // libpng refuses the structure unless the version is set before reading begins.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
        return std::nullopt;
    // Reading the header fills in the file's own format, so RGBA has to be chosen after that call
    // and before the buffer is sized, because PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGBA;
    DecodedPng decoded{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr) == 0)
        return std::nullopt;
    return decoded;
}

// The reply as the back end reads it, after checking that every element has exactly the six keys.
std::vector<CursorSprite> read_reply()
{
    // The string belongs to the caller and must go back through pellix_string_free; the deleter
    // does this on each early return as well.
    std::unique_ptr<char, decltype(&pellix_string_free)> reply(pellix_cursor_sprites(), &pellix_string_free);
    // The fatal ASSERT macros work only in functions that return nothing, so each expectation here
    // is followed by a plain check that leaves with an empty list. The callers then fail when they
    // compare the kinds.
    EXPECT_NE(reply, nullptr);
    if (!reply)
        return {};
    auto tree = pellix_core::json::parse(reply.get());
    EXPECT_TRUE(tree);
    if (!tree)
        return {};
    const auto* sprites = tree->find("sprites");
    EXPECT_TRUE(sprites != nullptr && sprites->as_array() != nullptr);
    if (sprites == nullptr || sprites->as_array() == nullptr)
        return {};
    for (const auto& element : *sprites->as_array()) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : *element.as_object())
            keys.push_back(key);
        // The keys are compared as a sequence, so a missing, extra or reordered key fails.
        EXPECT_EQ(keys, (std::vector<std::string>{"kind", "png", "hotX", "hotY", "width", "height"}));
    }
    auto read = pellix_core::domain::editor::read_cursor_sprites(reply.get());
    EXPECT_TRUE(read) << read.error().message();
    return read ? *read : std::vector<CursorSprite>{};
}

std::vector<std::string> kinds_of(const std::vector<CursorSprite>& sprites)
{
    std::vector<std::string> kinds;
    for (const CursorSprite& sprite : sprites)
        kinds.push_back(sprite.kind);
    return kinds;
}

// The position in this list is the kind's index. The loops below use it for theme names and
// built-in pictures too, so the order must be the same in all of them.
const std::vector<std::string> all_kinds{
    "arrow", "ibeam", "pointer", "openHand", "closedHand", "resizeLeftRight", "resizeUpDown", "crosshair", "notAllowed"};

// DMZ-White, which the set-up installs, has no image at four times 24 points, so its pictures
// are scaled up from its largest.
TEST(CursorSprites, ThemeImagesAtFourTimesTheirPointSize)
{
    ScopedEnvironment theme("XCURSOR_THEME", std::string("DMZ-White"));
    ScopedEnvironment size("XCURSOR_SIZE", std::string("24"));
    const std::vector<CursorSprite> sprites = read_reply();
    // Must be fatal: the loop below indexes the theme names by the sprite's position, and a longer
    // reply would run past their end.
    ASSERT_EQ(kinds_of(sprites), all_kinds);

    const std::vector<const char*> theme_names{
        "left_ptr", "xterm", "hand2", "openhand", "grabbing", "sb_h_double_arrow", "sb_v_double_arrow", "crosshair", "not-allowed"};
    for (std::size_t kind = 0; kind < sprites.size(); ++kind) {
        const CursorSprite& sprite = sprites[kind];
        SCOPED_TRACE(sprite.kind);
        // The 24-point image gives the expected size and hot spot. The reply must keep these
        // values even though its picture is four times larger, otherwise the cursor would be drawn
        // at the wrong size or offset.
        std::unique_ptr<XcursorImage, decltype(&XcursorImageDestroy)> themed(
            XcursorLibraryLoadImage(theme_names[kind], "DMZ-White", 24), &XcursorImageDestroy);
        ASSERT_NE(themed, nullptr);
        EXPECT_EQ(sprite.width, themed->width);
        EXPECT_EQ(sprite.height, themed->height);
        EXPECT_EQ(sprite.hot_x, themed->xhot);
        EXPECT_EQ(sprite.hot_y, themed->yhot);

        const auto png = decode_png(decode_base64(sprite.png));
        ASSERT_TRUE(png);
        EXPECT_EQ(png->width, static_cast<std::uint32_t>(std::ceil(4 * sprite.width)));
        EXPECT_EQ(png->height, static_cast<std::uint32_t>(std::ceil(4 * sprite.height)));
        // The right dimensions alone would also fit a fully transparent picture, so the opaque
        // pixels are counted.
        std::size_t opaque = 0;
        for (std::size_t index = 3; index < png->rgba.size(); index += 4)
            opaque += png->rgba[index] == 255 ? 1 : 0;
        EXPECT_GT(opaque, 100u) << "the picture is empty";
    }
}

// libXcursor reads its search path once per process; CTest runs each case in a process of its own.
TEST(CursorSprites, BuiltInImagesWithoutATheme)
{
    // The process id keeps test processes that run at the same time from sharing, or removing, one
    // another's folder.
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / ("pellix-no-cursors-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    // An empty folder as the whole search path leaves no theme to find, even on a machine that has
    // some installed.
    ScopedEnvironment path("XCURSOR_PATH", empty.string());
    const std::vector<CursorSprite> sprites = read_reply();
    std::filesystem::remove_all(empty);
    ASSERT_EQ(kinds_of(sprites), all_kinds);

    for (std::size_t kind = 0; kind < sprites.size(); ++kind) {
        const CursorSprite& sprite = sprites[kind];
        SCOPED_TRACE(sprite.kind);
        const CursorPicture built_in = built_in_picture(kind);
        EXPECT_EQ(sprite.width, built_in.metrics.width);
        EXPECT_EQ(sprite.height, built_in.metrics.height);
        EXPECT_EQ(sprite.hot_x, built_in.metrics.hot_x);
        EXPECT_EQ(sprite.hot_y, built_in.metrics.hot_y);
        const auto png = decode_png(decode_base64(sprite.png));
        ASSERT_TRUE(png);
        EXPECT_EQ(png->width, 4 * sprite.width);
        EXPECT_EQ(png->height, 4 * sprite.height);
        // Compared byte for byte: the built-in drawing already has the final size, and PNG is
        // lossless.
        EXPECT_EQ(png->rgba, built_in.rgba);
    }
    // The hot spot sits on the drawing, where a click lands.
    const CursorPicture arrow = built_in_picture(0);
    // Turns the hot spot from points into a byte offset, one pixel to its right. With a spot at 4,
    // 4 in a picture 68 pixels wide this would be (16 × 68 + 16 + 1) × 4 = 4420, and the alpha
    // byte read below would be at 4423.
    const std::size_t hot = (static_cast<std::size_t>(4 * arrow.metrics.hot_y) * arrow.pixels.width
                                + static_cast<std::size_t>(4 * arrow.metrics.hot_x) + 1) * 4;
    EXPECT_GT(arrow.rgba[hot + 3], 0);
}

} // namespace
} // namespace pellix_bridge::cursor
