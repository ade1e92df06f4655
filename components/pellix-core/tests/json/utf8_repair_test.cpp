#include <string>

#include <gtest/gtest.h>

#include "pellix_core/json/utf8.hpp"

namespace pellix_core::json {
namespace {

TEST(Utf8Repair, ReplacesEachIllFormedSubpartOnce)
{
    struct Case {
        std::string name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // Well-formed text is kept byte for byte.
        {"ascii", "screen 1", "screen 1"},
        {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA5", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA5"},
        {"empty", "", ""},
        // Bytes that never start a sequence.
        {"lone continuation",
            "a\x80"
            "b",
            "a\xEF\xBF\xBD"
            "b"},
        {"invalid byte",
            "a\xFF"
            "b",
            "a\xEF\xBF\xBD"
            "b"},
        {"overlong lead", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // A truncated sequence is one replacement, and the byte that cut it short is kept.
        {"truncated at end", "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"truncated before ascii",
            "\xF0\x9F\x8E"
            "x",
            "\xEF\xBF\xBD"
            "x"},
        // Second bytes outside the narrowed ranges.
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong three bytes", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repair_utf8(c.input), c.expected);
    }
}

} // namespace
} // namespace pellix_core::json
