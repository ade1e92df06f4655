#include "pellix_transcribe/captions/caption_wrap.hpp"

#include <string>

#include <gtest/gtest.h>

namespace pellix_transcribe::captions {
namespace {

TEST(WrapCaptionText, SplitsLongLinesOnceAtTheBlankNearestTheMiddle)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::string twenty_a(20, 'a');
    const std::string twenty_c(20, 'c');
    const Case cases[] = {
        // 43 characters, middle 21: the blank after "fox" (at 19) is nearer than the one at 25
        {"43 characters", "The quick brown fox jumps over the lazy dog", "The quick brown fox\njumps over the lazy dog"},
        {"42 characters", "The quick brown fox jumps over an lazy dog", "The quick brown fox jumps over an lazy dog"},
        // characters, not bytes: 42 characters in 46 bytes stay one line, 43 in 46 are split
        {"42 characters of accented text", "Grüße aus Zürich, dann weiter nach Köln!!!",
            "Grüße aus Zürich, dann weiter nach Köln!!!"},
        {"43 characters of accented text", "Thé quick brown fox jumps over thé lazy dôg",
            "Thé quick brown fox\njumps over thé lazy dôg"},
        {"60 characters without a blank", std::string(60, 'x'), std::string(60, 'x')},
        {"already two lines", "The quick brown fox jumps\nover the lazy dog and on",
            "The quick brown fox jumps\nover the lazy dog and on"},
        // blanks at 20 and 22 lie 1 from the middle 21: the earlier wins
        {"tie", twenty_a + " b " + twenty_c, twenty_a + "\nb " + twenty_c},
        // the only blank decides, however long the lines get
        {"one blank near the start", "a " + std::string(60, 'y'), "a\n" + std::string(60, 'y')},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrap_caption_text(c.text), c.expected);
    }
}

} // namespace
} // namespace pellix_transcribe::captions
