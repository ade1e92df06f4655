#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/json/node_builder.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"

namespace pellix_core::json {
namespace {

constexpr std::string_view nested_compact = R"({"name":"demo","size":[1920,1080],"empty":[],"none":{},)"
                                            R"("nested":{"on":true,"off":false,"nothing":null,"ratio":1.5,)"
                                            R"("offset":-3,"deeper":[[],{"k":[1]}]}})";

constexpr std::string_view nested_pretty = R"({
  "name": "demo",
  "size": [
    1920,
    1080
  ],
  "empty": [],
  "none": {},
  "nested": {
    "on": true,
    "off": false,
    "nothing": null,
    "ratio": 1.5,
    "offset": -3,
    "deeper": [
      [],
      {
        "k": [
          1
        ]
      }
    ]
  }
})";

// The nested value through the writer's own calls, as an encoder makes them.
template <class Sink>
void write_nested(Sink& sink)
{
    sink.begin_object();
    sink.key("name");
    sink.string("demo");
    sink.key("size");
    sink.begin_array();
    sink.integer(std::uint64_t{1920});
    sink.integer(std::int64_t{1080});
    sink.end_array();
    sink.key("empty");
    sink.begin_array();
    sink.end_array();
    sink.key("none");
    sink.begin_object();
    sink.end_object();
    sink.key("nested");
    sink.begin_object();
    sink.key("on");
    sink.boolean(true);
    sink.key("off");
    sink.boolean(false);
    sink.key("nothing");
    sink.null();
    sink.key("ratio");
    sink.floating(1.5);
    sink.key("offset");
    sink.integer(std::int64_t{-3});
    sink.key("deeper");
    sink.begin_array();
    sink.begin_array();
    sink.end_array();
    sink.begin_object();
    sink.key("k");
    sink.begin_array();
    sink.integer(std::uint64_t{1});
    sink.end_array();
    sink.end_object();
    sink.end_array();
    sink.end_object();
    sink.end_object();
}

std::string written(Layout layout, auto&& calls)
{
    TextWriter writer(layout);
    calls(writer);
    auto text = std::move(writer).finish();
    return text ? *text : "<" + text.error().message() + ">";
}

std::string compact_string(std::string_view text)
{
    return written(Layout::Compact, [&](TextWriter& writer) { writer.string(text); });
}

TEST(TextWriter, WritesTheNestedValueInBothLayouts)
{
    EXPECT_EQ(written(Layout::Compact, [](TextWriter& writer) { write_nested(writer); }), nested_compact);
    EXPECT_EQ(written(Layout::Pretty, [](TextWriter& writer) { write_nested(writer); }), nested_pretty);
}

TEST(TextWriter, ATreeIsWrittenInItsOwnMemberOrder)
{
    auto tree = parse(nested_compact);
    ASSERT_TRUE(tree) << tree.error().message();
    EXPECT_EQ(to_text(*tree), nested_compact);
    EXPECT_EQ(to_text(*tree, Layout::Pretty), nested_pretty);
    // Pretty text is still the same document.
    auto reread = parse(nested_pretty);
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, *tree);
}

TEST(TextWriter, TopLevelValuesAndEmptyContainersHaveNoBlanks)
{
    struct Case {
        const char* name;
        Node value;
        const char* pretty;
    };
    const Case cases[] = {
        {"empty array", Node::array(), "[]"},
        {"empty object", Node::object(), "{}"},
        {"number", Node::integer(std::uint64_t{7}), "7"},
        {"string", Node("s"), "\"s\""},
        {"null", Node(), "null"},
        {"arrays of empties", Node(Node::Array{Node::array(), Node::object()}), "[\n  [],\n  {}\n]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_text(c.value, Layout::Pretty), c.pretty);
    }
}

TEST(TextWriter, WritesIntegersAsIntegerText)
{
    struct Case {
        const char* name;
        Node value;
        const char* expected;
    };
    const Case cases[] = {
        {"zero", Node::integer(std::uint64_t{0}), "0"},
        {"largest u64", Node::integer(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {"minus one", Node::integer(std::int64_t{-1}), "-1"},
        {"smallest i64", Node::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {"positive signed", Node::integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_text(c.value), c.expected);
    }
}

TEST(TextWriter, WritesFloatsWithTheirShortestDigits)
{
    // The notation itself is pinned by the number format tests; here the writer must use it for both widths.
    EXPECT_EQ(to_text(Node::floating(2.0)), "2.0");
    EXPECT_EQ(to_text(Node::floating(1e16)), "1e16");
    EXPECT_EQ(written(Layout::Compact, [](TextWriter& writer) { writer.floating(0.07f); }), "0.07");
    EXPECT_EQ(written(Layout::Compact, [](TextWriter& writer) { writer.floating(0.07); }), "0.07");
}

TEST(TextWriter, WritesNonFiniteFloatsAsNullInPlace)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    auto calls = [&](TextWriter& writer) {
        writer.begin_array();
        writer.floating(nan);
        writer.floating(1.5);
        writer.floating(infinity);
        writer.floating(-infinity);
        writer.floating(std::numeric_limits<float>::quiet_NaN());
        writer.floating(-std::numeric_limits<float>::infinity());
        writer.begin_object();
        writer.key("a");
        writer.floating(nan);
        writer.end_object();
        writer.end_array();
    };
    EXPECT_EQ(written(Layout::Compact, calls), R"([null,1.5,null,null,null,null,{"a":null}])");
    EXPECT_EQ(written(Layout::Pretty, calls),
        "[\n  null,\n  1.5,\n  null,\n  null,\n  null,\n  null,\n  {\n    \"a\": null\n  }\n]");
}

TEST(TextWriter, EscapesQuotesBackslashesAndControlCharactersOnly)
{
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // the two that end or start an escape
        {"quote", "a\"b", R"("a\"b")"},
        {"backslash", "a\\b", R"("a\\b")"},
        // control characters with a short escape
        {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        // the others as \u00XX in lower-case hex
        {"U+0000", std::string("a\0b", 3), R"("a\u0000b")"},
        {"U+0001", "\x01", R"("\u0001")"},
        {"vertical tab", "\x0b", R"("\u000b")"},
        {"U+001A", "\x1a", R"("\u001a")"},
        {"U+001F", "\x1f", R"("\u001f")"},
        // written as they are
        {"empty", "", R"("")"},
        {"plain", "Screen 1", R"("Screen 1")"},
        {"slash", "a/b", R"("a/b")"},
        {"DEL", "\x7f", "\"\x7f\""},
        {"two-byte", "é", "\"é\""},
        {"line separator", "\xe2\x80\xa8", "\"\xe2\x80\xa8\""},
        {"four-byte", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        // escapes between runs of plain text
        {"mixed", "x\"\ty\x01z", R"("x\"\ty\u0001z")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact_string(c.input), c.expected);
        // Keys take the same escapes.
        EXPECT_EQ(written(Layout::Compact,
                      [&](TextWriter& writer) {
                          writer.begin_object();
                          writer.key(c.input);
                          writer.null();
                          writer.end_object();
                      }),
            "{" + c.expected + ":null}");
        // What is written reads back as the same text.
        auto reread = parse(c.expected);
        ASSERT_TRUE(reread) << reread.error().message();
        EXPECT_EQ(*reread, Node(c.input));
    }
}

template <class Sink>
std::optional<JsonError> failure_of(Sink& sink)
{
    auto finished = std::move(sink).finish();
    if (finished)
        return std::nullopt;
    return finished.error();
}

// Both sinks an encoder drives must refuse the same text.
template <class Sink>
void expect_utf8_refused(Layout layout, std::string_view text)
{
    auto make = [&] {
        if constexpr (std::is_same_v<Sink, TextWriter>)
            return TextWriter(layout);
        else
            return NodeBuilder();
    };
    const JsonError expected = JsonError::write("text is not valid UTF-8");

    Sink value_sink = make();
    value_sink.begin_array();
    value_sink.string("fine");
    value_sink.string(text);
    EXPECT_TRUE(value_sink.failed());
    // The calls after the failure change nothing.
    value_sink.string("fine");
    value_sink.end_array();
    EXPECT_EQ(failure_of(value_sink), expected);

    Sink key_sink = make();
    key_sink.begin_object();
    key_sink.key(text);
    key_sink.integer(std::uint64_t{1});
    key_sink.end_object();
    EXPECT_EQ(failure_of(key_sink), expected);
}

TEST(TextWriter, TextThatIsNotUtf8FailsTheWholeDocument)
{
    struct Case {
        const char* name;
        std::string input;
    };
    const Case cases[] = {
        // bytes that never start a sequence
        {"lone continuation", "\x80"},
        {"byte C0", "\xc0\x80"},
        {"byte FF", "a\xff"},
        // overlong forms
        {"overlong slash", "\xc0\xaf"},
        {"overlong three-byte", "\xe0\x9f\xbf"},
        {"overlong four-byte", "\xf0\x8f\xbf\xbf"},
        // surrogates and beyond U+10FFFF
        {"high surrogate", "\xed\xa0\x80"},
        {"low surrogate", "\xed\xbf\xbf"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
        {"lead F5", "\xf5\x80\x80\x80"},
        // cut sequences
        {"cut two-byte at the end", "ab\xc3"},
        {"cut three-byte", "\xe2\x82x"},
        {"cut four-byte", "\xf0\x9f\x98"},
        {"missing continuation", "\xc3\x28"},
        // after text that took an escape
        {"after an escape", "a\n\"\xc3"},
        {"after a control character", "\x01\xe2\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_utf8_refused<TextWriter>(Layout::Compact, c.input);
        expect_utf8_refused<TextWriter>(Layout::Pretty, c.input);
        expect_utf8_refused<NodeBuilder>(Layout::Compact, c.input);
    }
}

TEST(TextWriter, ASequenceCutByTheEndOfTheTextIsRefusedWhateverFollowsInMemory)
{
    // The bytes beyond the view would complete the sequence; they lie outside the text.
    const std::string buffer = "ab\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80";
    for (std::size_t length : {3u, 6u, 7u, 10u, 11u, 12u}) {
        SCOPED_TRACE(length);
        expect_utf8_refused<TextWriter>(Layout::Compact, std::string_view(buffer).substr(0, length));
        expect_utf8_refused<NodeBuilder>(Layout::Compact, std::string_view(buffer).substr(0, length));
    }
}

TEST(TextWriter, WritesWellFormedUtf8AtTheEdgesOfEachLength)
{
    for (std::string text : {"\x7f", "\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80",
             "\xef\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(compact_string(text), "\"" + text + "\"");
    }
}

TEST(TextWriter, TheFirstFailureIsTheOneReported)
{
    TextWriter writer;
    writer.fail(JsonError::custom("first"));
    writer.string("\xff");
    writer.fail(JsonError::custom("second"));
    auto text = std::move(writer).finish();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), JsonError::custom("first"));
}

// Keeps each piece a streaming writer hands on; refuses all after the `accepted`-th.
struct PieceOutput final : TextOutput {
    std::vector<std::string> pieces;
    std::size_t accepted = SIZE_MAX;

    bool write(std::string_view text) override
    {
        if (pieces.size() == accepted)
            return false;
        pieces.emplace_back(text);
        return true;
    }
    std::string whole() const
    {
        std::string text;
        for (const auto& piece : pieces)
            text += piece;
        return text;
    }
};

// Many records of every kind of value, a long string with escapes among them.
void write_many(TextWriter& writer, const std::string& long_text)
{
    writer.begin_array();
    for (int at = 0; at < 20'000; ++at) {
        writer.begin_object();
        writer.key("index");
        writer.integer(static_cast<std::int64_t>(at - 10'000));
        writer.key("ratio");
        writer.floating(at / 7.0);
        writer.key("name");
        writer.string(at == 7'000 ? long_text : "caf\xc3\xa9 \"" + std::to_string(at) + "\"");
        writer.key("list");
        writer.begin_array();
        writer.boolean(at % 2 == 0);
        writer.null();
        writer.end_array();
        writer.end_object();
    }
    writer.end_array();
}

TEST(TextWriter, AStreamedDocumentIsTheWholeTextInPiecesOfAtMostSixtyFourKilobytes)
{
    std::string long_text;
    for (int at = 0; at < 30'000; ++at)
        long_text += "line\t\xe2\x82\xac\n";
    for (Layout layout : {Layout::Compact, Layout::Pretty}) {
        SCOPED_TRACE(layout == Layout::Compact ? "compact" : "pretty");
        TextWriter whole(layout);
        write_many(whole, long_text);
        const auto expected = std::move(whole).finish();
        ASSERT_TRUE(expected);

        PieceOutput output;
        TextWriter streamed(output, layout);
        write_many(streamed, long_text);
        ASSERT_TRUE(std::move(streamed).finish_output());
        EXPECT_EQ(output.whole(), *expected);
        EXPECT_GT(output.pieces.size(), 10u);
        // Only the long string, handed on by itself, is larger.
        for (const auto& piece : output.pieces) {
            if (piece.size() > 64 * 1024) {
                EXPECT_NE(piece.find("line\\t"), std::string::npos);
            }
        }
    }
}

TEST(TextWriter, AStreamedDocumentReportsTheFirstFailureAndHandsOnNothingAfterIt)
{
    // An output that stops taking text.
    PieceOutput refusing;
    refusing.accepted = 2;
    TextWriter writer(refusing);
    write_many(writer, "short");
    EXPECT_EQ(std::move(writer).finish_output().error(), JsonError::write("the text could not be written"));
    EXPECT_EQ(refusing.pieces.size(), 2u);

    // Text that is not UTF-8 after some pieces were handed on.
    PieceOutput output;
    TextWriter bad(output);
    write_many(bad, "short");
    const std::size_t before = output.pieces.size();
    bad.string("\xff");
    write_many(bad, "short");
    EXPECT_EQ(std::move(bad).finish_output().error(), JsonError::write("text is not valid UTF-8"));
    EXPECT_EQ(output.pieces.size(), before);
}

} // namespace
} // namespace pellix_core::json
