/*
 * Tests the compositor's captions and key badges, first as plain functions of text and numbers,
 * then as pixels of rendered frames. The geometry tests pin the formulas for sizes and tops, and
 * the rendering tests look for the same distances on a 1920 × 1080 canvas. Those frames have a
 * flat blue background, so whatever is not blue was drawn, and a column of pixels gives the top
 * and bottom of each piece. The rendering tests share one job builder and one frame builder and
 * alter only the style or layout they examine. The fixture loads the font set once for the tests
 * that lay out text directly.
 */
#include "compositor/text/text_layers.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "compositor_pixels.hpp"
#include "compositor/compositor.hpp"
#include "compositor/text/caption_block.hpp"
#include "compositor/text/font_set.hpp"
#include "compositor/text/keys_badge.hpp"
#include "compositor/text/text_layout.hpp"

namespace pellix_bridge::compositor::text {
namespace {

using exporting::job::ExportJob;
using exporting::job::JobFrame;
using exporting::job::JobStyle;
using test_pixels::Rgb;
using test_pixels::rgb_at;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Compares channel by channel, so a large error in one channel cannot be hidden by exact matches
// in the others.
bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Each word weighs its characters plus one, and progress is a share of the total weight. For
// "alpha bravo delta" at 0.5 that is 9 of 18, which falls in the second word's span from 6 up to
// 12, so the index is 1. A boundary belongs to the word that starts there. Progress outside 0 to 1
// is held to the first or last word, and text without words gives 0.
TEST(TextWords, HighlightedWordIndex)
{
    struct Case {
        const char* name;
        const char* text;
        double progress;
        std::size_t expected;
    };
    const Case cases[] = {
        // Weights 6, 6, 6 of 18.
        {"half way", "alpha bravo delta", 0.5, 1},
        {"beyond the end is the end", "alpha bravo delta", 1.2, 2},
        {"exactly the end", "alpha bravo delta", 1, 2},
        {"before the start is the start", "alpha bravo delta", -0.3, 0},
        {"not a number is the start", "alpha bravo delta", nan, 0},
        {"just before a weight boundary", "alpha bravo delta", 5.999 / 18, 0},
        {"on a weight boundary", "alpha bravo delta", 6.0 / 18, 1},
        {"no words", " \n ", 0.5, 0},
        {"empty", "", 0.7, 0},
        {"runs of white space are one separator", "  one \t\n  two  ", 0.9, 1},
        {"across lines", "one\ntwo", 0.9, 1},
        {"Unicode white space separates", "one\u3000two\u00a0six", 0.9, 2},
        // Weights 6 and 2 in characters; in bytes (11 and 2) 0.8 would still be the first word.
        {"lengths in characters", "\u00e9\u00e9\u00e9\u00e9\u00e9 a", 0.8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(highlighted_word_index(c.text, c.progress), c.expected);
    }
    // Ranges are byte offsets with the end excluded. U+2003 takes three bytes in UTF-8, so "cd"
    // starts at 7 although it is only the sixth character.
    EXPECT_EQ(word_ranges("  ab\u2003cd\n"), (std::vector<ByteRange>{{2, 4}, {7, 9}}));
    // The literal is split after \x01 because the b that follows is a hex digit and would
    // otherwise become part of the escape. Control characters are dropped, not turned into spaces,
    // so the tab leaves b and c adjacent.
    EXPECT_EQ(drawable_text("a\x01" "b\tc\nd\x7f\u0085e\r"), "abc\nde") << "only the line feed is kept";
    // A byte that is not valid UTF-8 becomes the replacement character, so the result can still be
    // read as UTF-8.
    EXPECT_EQ(drawable_text("ok\xff"), "ok\ufffd");
}

TEST(KeysTokens, ModifiersSpacedApart)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Modifiers come first, each a token of its own, and the remaining characters stay together as
    // one token, as in "Tab". Modifiers keep the order in which they were given: ⌘⇧ and ⇧⌘ are not
    // sorted into one form, but a modifier after the key, as in "A⌘", moves in front of it.
    const Case cases[] = {
        {"⌘⇧4", "⌘ ⇧ 4"},
        {"⇧⌘A", "⇧ ⌘ A"},
        {"⌃⌥⇧⌘", "⌃ ⌥ ⇧ ⌘"},
        {"⌘Tab", "⌘ Tab"},
        {"A⌘", "⌘ A"},
        {"Esc", "Esc"},
        // Only spaces: one token, still drawn on its plate.
        {"   ", "   "},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(key_tokens(c.text), c.expected);
    }
}

TEST(CaptionGeometry, LooksAndPlaces)
{
    // No style gives the default look. Its size is 0.038 of the canvas's shorter side, here 1080,
    // which makes 41.04; the upright canvas below gives the same base because its shorter side is
    // also 1080.
    const CaptionLook none = caption_look(nullptr, 1920, 1080);
    EXPECT_FALSE(none.shadow);
    EXPECT_FALSE(none.top);
    EXPECT_FALSE(none.highlight);
    EXPECT_EQ(none.weight, FontWeight::Medium);
    EXPECT_NEAR(none.size, 1080 * 0.038, 1e-9);

    // The shadow look is set bold and 1.15 times larger, on top of the style's own factor: 41.04 ×
    // 2 × 1.15 = 94.392.
    JobStyle::Captions style{"shadow", 2, "top", true};
    const CaptionLook shadow = caption_look(&style, 1080, 1920);
    EXPECT_TRUE(shadow.shadow);
    EXPECT_TRUE(shadow.top);
    EXPECT_EQ(shadow.weight, FontWeight::Bold);
    EXPECT_NEAR(shadow.size, 1080 * 0.038 * 2 * 1.15, 1e-9);
    // A size that is not a number counts as a factor of 1, so it cannot spread into the positions
    // computed from it.
    style.size = nan;
    EXPECT_NEAR(caption_look(&style, 1080, 1920).size, 1080 * 0.038 * 1.15, 1e-9);

    // Bottom: the block's bottom 0.04·H above the layout's bottom, or the canvas's when lower.
    EXPECT_NEAR(caption_top(none, 100, 800, 1080, 50), 900 - (50 + 0.6 * none.size) - 43.2, 1e-9);
    // The layout ends at 1300, below the canvas, so the canvas bottom of 1080 is used. The block
    // is the text height plus 0.6 of the font size, 50 + 24.624, which puts its top at 1080 -
    // 74.624 - 43.2 = 962.176.
    EXPECT_NEAR(caption_top(none, 100, 1200, 1080, 50), 1080 - (50 + 0.6 * none.size) - 43.2, 1e-9);
    // A layout top above the canvas counts as 0, so the caption starts at 0.04 × 1080 = 43.2
    // rather than at 13.2.
    EXPECT_NEAR(caption_top(shadow, -30, 800, 1080, 50), 43.2, 1e-9);

    // The badge: k below the layout top at the top; at the bottom lifted 0.5·k above a caption
    // when that is higher than k above the layout bottom.
    EXPECT_NEAR(badge_top(true, 100, 800, 60, 48, 300.0), 148, 1e-9);
    // Without a caption the badge of height 60 ends k = 48 above the layout bottom: 900 - 48 - 60
    // = 792.
    EXPECT_NEAR(badge_top(false, 100, 800, 60, 48, std::nullopt), 792, 1e-9);
    // The caption starts at 800, so the badge must end 24 above it and its top rises from 792 to
    // 716.
    EXPECT_NEAR(badge_top(false, 100, 800, 60, 48, 800.0), 800 - 60 - 24, 1e-9);
    // Clearing a caption at 880 would allow a top of 796, which is lower than 792, so the usual
    // place stands: the higher of the two positions wins.
    EXPECT_NEAR(badge_top(false, 100, 800, 60, 48, 880.0), 792, 1e-9);
    EXPECT_NEAR(keys_font_size({true, 1.5, "bottom"}, 1920, 1080), 1.5 * 1080 * 0.045, 1e-9);
}

// Holds one font set for the whole suite, so the folder is read once and not before every test.
// Tests must treat it as read-only, since a change would carry over into the next one.
class TextSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fonts.emplace(FontSet::load(inter_font_folder)); }
    static void TearDownTestSuite() { fonts.reset(); }
    // Optional because the set exists only between the suite's set-up and tear-down; dereferencing
    // it outside a TEST_F of this fixture would be undefined.
    static std::optional<FontSet> fonts;
};
std::optional<FontSet> TextSet::fonts;

TEST_F(TextSet, InterFromTheApplicationsOwnFiles)
{
    ASSERT_FALSE(fonts->substituted()) << "fonts-inter is installed with the application";
    EXPECT_EQ(fonts->family(), "Inter");
    // A folder that does not exist must not make loading fail: the set reports a substitute under
    // the generic family name and can still measure text.
    const FontSet missing = FontSet::load("/nonexistent/fonts");
    EXPECT_TRUE(missing.substituted());
    EXPECT_EQ(missing.family(), "sans");
    const TextLayout stand_in(missing, "Hello", std::nullopt, 40, FontWeight::Medium);
    EXPECT_GT(stand_in.width(), 40) << "another font still sets the text";
}

// Only the last line counts with its own full height; each line before it adds the pitch of 1.25 ×
// 40 = 50. Two lines are therefore 50 taller than one, and two words with an empty line between
// them 100 taller.
TEST_F(TextSet, LinesStackAtAPitchOfOneAndAQuarterSizes)
{
    const double size = 40;
    const TextLayout one(*fonts, "word", std::nullopt, size, FontWeight::Medium);
    const TextLayout two(*fonts, "word\nlonger", std::nullopt, size, FontWeight::Medium);
    const TextLayout gap(*fonts, "word\n\nword", std::nullopt, size, FontWeight::Medium);
    EXPECT_GT(one.height(), size);
    EXPECT_NEAR(two.height(), 1.25 * size + one.height(), 1e-9);
    EXPECT_NEAR(gap.height(), 2 * 1.25 * size + one.height(), 1e-9) << "an empty line keeps its place";
    EXPECT_GT(two.width(), one.width());
    const TextLayout bold(*fonts, "word", std::nullopt, size, FontWeight::Bold);
    EXPECT_GT(bold.width(), one.width());
}

// Frames of a 1920 × 1080 canvas on pure blue, the layout rectangle (0, 100, 1920, 800).
ExportJob text_job()
{
    ExportJob job;
    // The layout ends at 900, leaving 180 rows of canvas below it, so a test can tell whether
    // something was placed from the layout's bottom or the canvas's.
    job.layout = {1920, 1080, 0, 100, 1920, 800, 0, 0};
    job.style.background = {"solid", "#0000ff", {}, {}, {}, {}, {}};
    return job;
}

// Must stay the same colour as the background in text_job, or drawn_runs would report whole
// columns as drawn.
const Rgb blue{0, 0, 255};

// Rows at column `x` that are not the background, as runs [first, last], top down.
std::vector<std::pair<int, int>> drawn_runs(const Canvas& canvas, int x)
{
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < canvas.height(); ++y) {
        // The comparison is exact, so a row that is only faintly blended at an edge already counts
        // as drawn. Position checks on the runs therefore allow one row of difference.
        if (rgb_at(canvas, x, y) == blue)
            continue;
        // A row directly below the last run extends it, otherwise a new run starts: drawn rows 5,
        // 6 and 9 give [5, 6] and [9, 9].
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.emplace_back(y, y);
    }
    return runs;
}

// Builds a frame without zoom. The caption tests pass an empty text and opacity 0, so that no
// badge adds runs to the column they read.
JobFrame keys_frame(std::string text, double opacity)
{
    JobFrame frame;
    frame.zoom = 1;
    frame.camera_scale = 1;
    frame.keys = JobFrame::Keys{std::move(text), opacity};
    return frame;
}

TEST_F(TextSet, PillSitsAboveTheLayoutBottom)
{
    struct Case {
        const char* name;
        double layout_h;
        double bottom;
    };
    const Case cases[] = {
        {"layout bottom", 800, 900 - 43.2},
        {"canvas bottom", 1200, 1080 - 43.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportJob job = text_job();
        job.layout.h = c.layout_h;
        Compositor compositor(job);
        const Canvas& frame = compositor.render(keys_frame("", 0), nullptr, nullptr, "Hello there", 0.5);
        // Column 960 is the middle of the canvas, where a centred caption must appear. The pill
        // fills the gaps between glyphs, so the caption is a single run.
        const auto runs = drawn_runs(frame, 960);
        ASSERT_EQ(runs.size(), 1U);
        // Runs include their last row, so one is added to get the edge below it.
        EXPECT_NEAR(runs[0].second + 1, c.bottom, 1);
        EXPECT_TRUE(compositor.warnings().empty());
    }
}

TEST_F(TextSet, HighlightedWordIsYellow)
{
    ExportJob job = text_job();
    // At progress 0.9 "one two" has weights 4 and 4, and 7.2 of 8 falls in the second word.
    job.style.captions = JobStyle::Captions{"pill", 2, "bottom", true};
    Compositor compositor(job);
    const Canvas& frame = compositor.render(keys_frame("", 0), nullptr, nullptr, "one two", 0.9);
    const Rgb yellow{255, 214, 10};
    int left = 0;
    int right = 0;
    // The caption is centred and its two words are about equally long, so yellow to the right of
    // column 960 belongs to "two" and yellow to the left to "one".
    for (int y = 700; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            if (near(rgb_at(frame, x, y), yellow, 3))
                ++(x < 960 ? left : right);
    EXPECT_GT(right, 50) << "the second word";
    EXPECT_EQ(left, 0) << "not the first";

    // Without the style's highlight, no word is yellow.
    job.style.captions->highlight_words = false;
    // The job was changed after the first compositor was built from it, so a second one is built
    // to render the new style.
    Compositor plain(job);
    const Canvas& white = plain.render(keys_frame("", 0), nullptr, nullptr, "one two", 0.9);
    int yellow_pixels = 0;
    for (int y = 700; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            yellow_pixels += near(rgb_at(white, x, y), yellow, 3) ? 1 : 0;
    EXPECT_EQ(yellow_pixels, 0);
}

TEST_F(TextSet, BadgeKeepsClearOfABottomCaption)
{
    // The badge's font size at a style factor of 1, 48.6 here; the expected distances are
    // multiples of it.
    const double k = 1080 * 0.045;
    struct Case {
        const char* name;
        std::string keys_position;
        std::optional<std::string> caption_position;
    };
    const Case cases[] = {
        {"bottom badge over a bottom caption", "bottom", "bottom"},
        {"bottom badge ignores a top caption", "bottom", "top"},
        {"bottom badge without a caption", "bottom", std::nullopt},
        {"top badge", "top", std::nullopt},
        {"top badge over a top caption: they overlap", "top", "top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportJob job = text_job();
        job.style.keys = JobStyle::Keys{true, 1, c.keys_position};
        if (c.caption_position)
            job.style.captions = JobStyle::Captions{"pill", 1, *c.caption_position, false};
        Compositor compositor(job);
        const std::optional<std::string_view> caption
            = c.caption_position ? std::optional<std::string_view>("Hello there") : std::nullopt;
        const Canvas& frame = compositor.render(keys_frame("⌘⇧4", 1), nullptr, nullptr, caption, 0);
        const auto runs = drawn_runs(frame, 960);
        ASSERT_FALSE(runs.empty());
        // The caption starts at 143.2 and the badge at 148.6, so the merged run begins with the
        // caption.
        if (c.keys_position == "top" && c.caption_position) {
            // The badge is not moved below the caption (0.04·H below the layout top): one run.
            EXPECT_EQ(runs.size(), 1U) << "caption and badge overlap";
            EXPECT_NEAR(runs.front().first, 100 + 43.2, 1);
            continue;
        }
        if (c.keys_position == "top") {
            EXPECT_NEAR(runs.front().first, 100 + k, 1) << "k below the layout top";
            continue;
        }
        // An absent caption position compares unequal to any text, so the cases without a caption
        // go on to the last check.
        if (c.caption_position == "bottom") {
            ASSERT_EQ(runs.size(), 2U);
            // The badge is the upper run and the caption the lower; the blue rows between them
            // number about 24.3.
            EXPECT_NEAR(runs[1].first - (runs[0].second + 1), 0.5 * k, 1) << "0.5·k above the caption";
            continue;
        }
        // The last run is taken because a top caption, when present, forms an earlier run. The
        // badge ends at 900 - 48.6 = 851.4.
        EXPECT_NEAR(runs.back().second + 1, 900 - k, 1) << "k above the layout bottom";
    }
}

TEST_F(TextSet, BadgeOpacity)
{
    ExportJob job = text_job();
    job.style.keys = JobStyle::Keys{true, 1, "bottom"};
    Compositor compositor(job);
    // The earlier frames are copied because more renders follow on the same compositor, and a
    // reference could show a later frame by the time they are compared.
    const Canvas none = compositor.render(keys_frame("", 0), nullptr, nullptr, std::nullopt, 0);
    const Canvas full = compositor.render(keys_frame("⇧⌘A", 1), nullptr, nullptr, std::nullopt, 0);
    const Canvas almost = compositor.render(keys_frame("⇧⌘A", 0.9995), nullptr, nullptr, std::nullopt, 0);
    const Canvas half = compositor.render(keys_frame("⇧⌘A", 0.5), nullptr, nullptr, std::nullopt, 0);
    const Canvas& hidden = compositor.render(keys_frame("⇧⌘A", 0), nullptr, nullptr, std::nullopt, 0);
    // Shows that the canvas was painted at all; otherwise the equalities below could hold between
    // blank frames.
    EXPECT_NE(full.pixels()[0], 0U);
    // An opacity of 0.9995 must give exactly the pixels of 1: 0.9995 × 255 is 254.87, which rounds
    // to 255.
    EXPECT_TRUE(std::equal(full.pixels().begin(), full.pixels().end(), almost.pixels().begin()));
    EXPECT_TRUE(std::equal(none.pixels().begin(), none.pixels().end(), hidden.pixels().begin()));
    EXPECT_FALSE(std::equal(full.pixels().begin(), full.pixels().end(), half.pixels().begin()));
    EXPECT_FALSE(std::equal(none.pixels().begin(), none.pixels().end(), half.pixels().begin()));

    // The style hides them: nothing.
    job.style.keys->visible = false;
    Compositor hidden_style(job);
    const Canvas& off = hidden_style.render(keys_frame("⇧⌘A", 1), nullptr, nullptr, std::nullopt, 0);
    EXPECT_TRUE(std::equal(none.pixels().begin(), none.pixels().end(), off.pixels().begin()));
}

TEST_F(TextSet, OnlyPlatesForSpacesAndNoBitmapBeyondTheCanvas)
{
    const JobStyle::Keys keys{true, 1, "bottom"};
    const std::optional<PlacedImage> spaces = keys_badge(*fonts, keys, "   ", 100, 800, 1920, 1080, std::nullopt);
    ASSERT_TRUE(spaces);
    // Three spaces have no visible glyph, so the width has to come from the plate: at least 1.4 ×
    // 48.6 = 68.04, less 2 for rounding.
    EXPECT_GT(spaces->image.width(), 1.4 * 1080 * 0.045 - 2);

    // A long cue on a narrow, upright canvas runs past both edges, as the layout says; its bitmap
    // stays within the canvas.
    const std::string long_cue(400, 'W');
    // The font size here is 360 × 0.038 = 13.68, and 400 unbroken capitals at that size are far
    // wider than 360. The image must then begin at 0 and be exactly as wide as the canvas.
    const CaptionBlock block = caption_block(*fonts, caption_look(nullptr, 360, 640), long_cue, std::nullopt, 0, 640,
        360, 640);
    ASSERT_TRUE(block.image);
    EXPECT_EQ(block.image->x, 0);
    EXPECT_EQ(block.image->image.width(), 360);
    EXPECT_LE(block.image->image.height(), 640);
}

// Runs without the fixture because the compositor is given a font folder of its own. The missing
// font must not stop the caption from being drawn, and its warning must not pile up with every
// frame.
TEST(TextFallback, MissingFontWarnsAndStillDraws)
{
    ExportJob job = text_job();
    Compositor compositor(job, "/nonexistent/fonts");
    const Canvas& frame = compositor.render(keys_frame("", 0), nullptr, nullptr, "Hello", 0);
    EXPECT_EQ(drawn_runs(frame, 960).size(), 1U);
    ASSERT_EQ(compositor.warnings().size(), 1U);
    EXPECT_EQ(compositor.warnings()[0], "The caption font is missing; another font was used.");
    // Only the effect on the warnings matters here; another text makes sure that a new caption is
    // set with the substitute font.
    compositor.render(keys_frame("", 0), nullptr, nullptr, "Hello again", 0);
    EXPECT_EQ(compositor.warnings().size(), 1U) << "said once";
}

} // namespace
} // namespace pellix_bridge::compositor::text
