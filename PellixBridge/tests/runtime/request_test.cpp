/*
 * Checks how request text becomes a JSON object. Ill-formed UTF-8 is repaired rather than refused,
 * and only text that is one complete top-level object counts as a request; other input gives an
 * empty result.
 */
#include "runtime/request.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pellix_bridge::runtime {
namespace {

using pellix_core::json::Node;

TEST(Request, RepairReplacesEachIllFormedByte)
{
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Each bad byte gets its own U+FFFD, so ED A0 80 becomes three, not one. In the last case FF
    // is replaced alone, and C3 A9 after it still reads as é.
    const Case cases[] = {
        {"well-formed text is kept", "Caméra ✓ 😀", "Caméra ✓ 😀"},
        {"a lone continuation byte", "a\x80z", "a\uFFFDz"},
        {"a truncated sequence at the end", "ok\xC3", "ok\uFFFD"},
        {"an overlong form", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a good sequence after a bad byte survives", "\xFF\xC3\xA9", "\uFFFDé"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repair_utf8(c.input), c.expected);
    }
}

TEST(Request, ParsesOnlyObjects)
{
    struct Case {
        const char* name;
        const char* text;
        bool is_object;
    };
    // A null pointer is an accepted argument and gives no request, like empty text. Anything but
    // blanks after a complete object spoils the whole text.
    const Case cases[] = {
        // Requests
        {"an object", R"({"deviceId":"cam","microphone":true})", true},
        {"an empty object with blanks", " { } ", true},
        // Not requests
        {"no text at all", nullptr, false},
        {"an empty text", "", false},
        {"not JSON", "deviceId=cam", false},
        {"a top-level array", R"([{"deviceId":"cam"}])", false},
        {"a top-level text", R"("cam")", false},
        {"trailing garbage", R"({"a":1} x)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_json_object(c.text).has_value(), c.is_object);
    }
}

TEST(Request, InvalidUtf8IsRepairedNotRefused)
{
    // An ordinary literal, since a raw one would keep \xFF as four characters; the dot after it
    // ends the hex escape.
    auto request = parse_json_object("{\"path\":\"/tmp/a\xFF.mov\"}");
    ASSERT_TRUE(request.has_value());
    const Node* path = request->find("path");
    ASSERT_NE(path, nullptr);
    ASSERT_NE(path->as_string(), nullptr);
    EXPECT_EQ(*path->as_string(), "/tmp/a\uFFFD.mov");
}

TEST(Request, LastOfEqualKeysWins)
{
    auto request = parse_json_object(R"({"locale":"en","locale":"de"})");
    ASSERT_TRUE(request.has_value());
    ASSERT_NE(request->find("locale"), nullptr);
    EXPECT_EQ(*request->find("locale")->as_string(), "de");
}

} // namespace
} // namespace pellix_bridge::runtime
