/*
 * Pins down the exact error messages of failed reads and the position each one ends with. Two
 * entry points are compared: from_text appends " at line L column C" to a message, and
 * from_value_text must give the same message without that ending. The first test covers bytes that
 * follow a complete document, the second where different kinds of error are located, and the third
 * how much of an offending value a message may quote. Lines and columns count from 1, and columns
 * count bytes of the source text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/json/json.hpp"
#include "read_checks.hpp"

namespace pellix_core::json {
namespace {

using domain::recording::RecordingKind;
using domain::recording::RecordingMeta;

// The NUL is appended as a char because a string literal converted to a view would end at its
// first NUL. For "screen" in quotes and " junk" the result has 8 + 1 + 5 = 14 bytes, with the NUL
// at column 9.
std::string with_nul(std::string_view before, std::string_view after)
{
    return std::string(before) + '\0' + std::string(after);
}

// The reported column depends on what follows the document. A NUL is reported at its own place,
// and so is the `j` of `junk`, at column 10. A second string is first read to its end, so for two
// adjacent strings of 8 and 6 bytes the column is 14, the closing quote of the second.
TEST(TextErrors, WhatFollowsTheDocumentIsRefusedANulByteIncluded)
{
    struct Case {
        const char* name;
        std::string input;
        std::string text_error; // as from_text reports it
    };
    const std::string nul = "unexpected NUL byte; expected end of input";
    const Case cases[] = {
        // a NUL byte once ended the document, so these read as if it were not there
        {"NUL then junk", with_nul("\"screen\"", " junk"),
            "parse error at line 1, column 9: syntax error while parsing value - " + nul + " at line 1 column 9"},
        {"NUL alone", with_nul("\"screen\"", ""),
            "parse error at line 1, column 9: syntax error while parsing value - " + nul + " at line 1 column 9"},
        {"NUL after blanks and a line", with_nul("\"screen\" \n ", "x"),
            "parse error at line 2, column 2: syntax error while parsing value - " + nul + " at line 2 column 2"},
        {"NUL after an object", with_nul(R"({"a":1})", ""),
            "parse error at line 1, column 8: syntax error while parsing value - " + nul + " at line 1 column 8"},
        // a NUL inside the document is what it always was: an early end, or a raw control character
        {"NUL inside an array", with_nul("[\"screen\"", "]"),
            "parse error at line 1, column 10: syntax error while parsing array - unexpected end of input; expected "
            "']' at line 1 column 10"},
        {"NUL inside a string", with_nul("\"scr", "een\""),
            "parse error at line 1, column 5: syntax error while parsing value - invalid string: control character "
            "U+0000 (NUL) must be escaped to \\u0000; last read: '\"scr<U+0000>' at line 1 column 5"},
        // other bytes after the document
        {"a word", "\"screen\" junk",
            "parse error at line 1, column 10: syntax error while parsing value - invalid literal; last read: "
            "'\"screen\" j'; expected end of input at line 1 column 10"},
        {"a second document", "\"screen\"\"call\"",
            "parse error at line 1, column 14: syntax error while parsing value - unexpected string literal; "
            "expected end of input at line 1 column 14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = from_text<RecordingKind>(c.input);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind(), JsonError::Kind::Syntax);
        EXPECT_EQ(read.error().message(), c.text_error);
        // A parsed value is refused with the same text, without our position.
        auto value = from_value_text<RecordingKind>(c.input);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().message() + c.text_error.substr(c.text_error.rfind(" at line ")), c.text_error);
    }
    // Escaped, a NUL is text like any other.
    auto escaped = parse(R"(["a\u0000b"])");
    ASSERT_TRUE(escaped) << escaped.error().message();
}

// In the escape case the two positions differ in kind: column 14 is the closing quote in the
// source, where an escape takes two bytes, while "at 2" counts within the decoded text. Input that
// is cut short is reported one past its end, so 9 bytes give column 10. In the depth case the
// object is level 1, so 127 brackets reach the limit of 128 and the next one, at column 9 + 128 =
// 137, is refused.
TEST(TextErrors, EndWithWhereReadingStopped)
{
    struct Case {
        const char* name;
        std::string input;
        std::string error;
    };
    const Case cases[] = {
        // a missing field is reported where the object closed
        {"empty object", "{}", "missing field `id` at line 1 column 2"},
        {"closed on a later line", "{\n  \"title\": \"x\"\n\n}", "missing field `id` at line 4 column 1"},
        {"array too short", "[\"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c\"]",
            "invalid length 1, expected struct RecordingMeta with 6 elements at line 1 column 40"},
        // a bad value: its last byte
        {"wrong type", "{\n  \"title\": 5\n}", "invalid type: integer `5`, expected a string at line 2 column 12"},
        {"wrong type, longer value", "{\"title\": [1, [2, 3]] }",
            "invalid type: sequence, expected a string at line 1 column 21"},
        {"string with escapes", R"({"id":"a\"b\\"})", "UUID parsing failed: invalid character: expected an optional "
                                                     "prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `\"` at 2 "
                                                     "at line 1 column 14"},
        {"unknown variant", R"({"kind": "movie"})",
            "unknown variant `movie`, expected `screen` or `call` at line 1 column 16"},
        {"not a record", "  \"screen\"  ", "invalid type: string \"screen\", expected struct RecordingMeta at line 1 "
                                            "column 10"},
        // a repeated key: its closing quote
        {"repeated key", "{\"title\":\"a\",\n \"title\" :\t\"b\"}", "duplicate field `title` at line 2 column 8"},
        // syntax: the byte reading stopped at, as nlohmann counts it
        {"syntax", "{\"title\":tru}",
            "parse error at line 1, column 13: syntax error while parsing value - invalid literal; last read: "
            "'\"title\":tru}' at line 1 column 13"},
        {"cut short", "{\"title\":",
            "parse error at line 1, column 10: syntax error while parsing value - unexpected end of input; expected "
            "'[', '{', or a literal at line 1 column 10"},
        {"too deep", "{\"title\":" + std::string(200, '['), "nesting deeper than 128 levels at line 1 column 137"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = from_text<RecordingMeta>(c.input);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(), c.error);
        // Reading a parsed value keeps its message as it was.
        auto value = from_value_text<RecordingMeta>(c.input);
        ASSERT_FALSE(value);
        // The helper marks a message that has no position with " <no position>", so this equality
        // holds only if the value path added none.
        EXPECT_EQ(testing::message_before_position(value.error().message()), value.error().message() + " <no position>");
    }
}

// The limit keeps messages small even when the input holds a million characters. Values and names
// keep their first 100 characters with the ellipsis behind, but the lexer's last read text keeps
// its end with the ellipsis in front, since the bad byte is there.
TEST(TextErrors, QuoteAtMostAHundredCharactersOfAValue)
{
    // With its opening quote this fills columns 1 to 1000001, which puts the bad byte that follows
    // at column 1000002.
    const std::string long_text(1'000'000, 'x');
    // Each accented letter takes two bytes in UTF-8, so 100 characters are the first 200 bytes. A
    // limit counted in bytes would stop after 50 letters.
    const std::string accents = [] {
        std::string text;
        for (int at = 0; at < 300; ++at)
            text += "é";
        return text;
    }();
    struct Case {
        const char* name;
        std::string input;
        std::string expected_start;
        std::string quoted; // the part of the message that quotes the value
    };
    const Case cases[] = {
        {"a long string of the wrong type", R"({"durationMs":")" + long_text + "\"}",
            "invalid type: string \"", std::string(100, 'x') + "…\""},
        {"cut between characters, not bytes", R"({"durationMs":")" + accents + "\"}", "invalid type: string \"",
            accents.substr(0, 200) + "…\""},
        {"a long unknown name", R"({"kind":")" + long_text + "\"}", "unknown variant `",
            std::string(100, 'x') + "…`"},
        // what the lexer read last, where the offending byte is at the end
        {"a long string cut by a bad byte", "\"" + long_text + "\xff\"", "parse error at line 1, column 1000002",
            // the bad byte counts as one character
            "last read: '…" + std::string(99, 'x') + "\xff'"},
        {"a long number beyond a double", "[" + std::string(1000, '9') + "e999]", "number overflow parsing '",
            std::string(100, '9') + "…'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = from_text<RecordingMeta>(c.input);
        ASSERT_FALSE(read);
        const std::string& message = read.error().message();
        // The bound is in bytes and leaves room for 100 quoted characters of more than one byte
        // each, plus the wording and the position. On failure only the first 400 bytes are
        // printed.
        EXPECT_LT(message.size(), 400u) << message.substr(0, 400);
        EXPECT_TRUE(message.starts_with(c.expected_start)) << message;
        EXPECT_NE(message.find(c.quoted), std::string::npos) << message.substr(0, 400);
    }
    // Short values are quoted whole.
    auto short_value = from_text<RecordingMeta>(R"({"durationMs":")" + std::string(100, 'y') + "\"}");
    ASSERT_FALSE(short_value);
    EXPECT_EQ(short_value.error().message(),
        "invalid type: string \"" + std::string(100, 'y') + "\", expected u32 at line 1 column 116");
}

} // namespace
} // namespace pellix_core::json
