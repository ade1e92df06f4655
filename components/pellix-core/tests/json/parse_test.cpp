/*
 * Tests the two ways of reading JSON text into a Node tree: parse keeps members as written,
 * duplicates included, while parse_value sorts them by key and keeps the last of equal keys.
 * Accepted documents are compared as trees or written back to compact text; refused ones are
 * compared by their exact error, which both functions must share. The last tests cover the nesting
 * limit of 128 levels, first at its edge and then with input far beyond it, under a time bound.
 */
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"

namespace pellix_core::json {
namespace {

// The parameter type hands Node::integer an unsigned value even when a case passes a plain int
// literal.
Node number(std::uint64_t value)
{
    return Node::integer(value);
}

// A tree that cannot be written yields its error in angle brackets. No JSON text starts with '<',
// so such a failure cannot pass for an expected document.
std::string compact(const Node& node)
{
    auto text = to_text(node);
    return text ? *text : "<" + text.error().message() + ">";
}

// The innermost array is empty: depth 3 gives "[[[]]]" when closed and "[[[" when not.
std::string nested_arrays(std::size_t depth, bool closed)
{
    return std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
}

// Unlike the arrays, the innermost object holds a value: depth 2 gives {"a":{"a":1}} when closed,
// and stops after the 1 when not.
std::string nested_objects(std::size_t depth, bool closed)
{
    std::string text;
    for (std::size_t level = 0; level < depth; ++level)
        text += "{\"a\":";
    text += "1";
    if (closed)
        text += std::string(depth, '}');
    return text;
}

TEST(Parse, KeepsMembersInDocumentOrderWithTheirDuplicates)
{
    auto tree = parse(R"({"b":1,"a":{"y":2,"x":3,"y":4},"b":5})");
    ASSERT_TRUE(tree) << tree.error().message();
    EXPECT_EQ(compact(*tree), R"({"b":1,"a":{"y":2,"x":3,"y":4},"b":5})");
    // `find` is how records see a text tree: the first of equal keys.
    ASSERT_NE(tree->find("b"), nullptr);
    EXPECT_EQ(*tree->find("b"), number(1));
}

TEST(ParseValue, SortsEveryObjectAtEveryDepthByUnsignedBytes)
{
    // "é" starts with 0xC3, which a signed comparison would put before "Z".
    auto tree = parse_value(R"({"é":1,"a":[{"z":1,"A":{"é":0,"a":0}}],"Z":{"b":1,"_":2}})");
    ASSERT_TRUE(tree) << tree.error().message();
    // By first byte "Z" is 0x5A, "_" 0x5F, "a" 0x61 and "é" 0xC3, which gives Z, a, é outside and
    // "_" before "b" within. The object inside the array is sorted too, so the sort has to pass
    // through arrays to reach it.
    EXPECT_EQ(compact(*tree), R"({"Z":{"_":2,"b":1},"a":[{"A":{"a":0,"é":0},"z":1}],"é":1})");
}

TEST(ParseValue, TheLastValueOfARepeatedKeyWinsWhole)
{
    // Here "k" ends as {"x":3}, without the "y" of the second object, and the repeated "n" shows
    // that duplicates are also resolved in objects inside arrays.
    auto tree = parse_value(R"({"k":1,"j":0,"k":{"x":1,"y":2},"k":{"x":3},"j":[{"n":1,"n":2}]})");
    ASSERT_TRUE(tree) << tree.error().message();
    // The winning object replaces the earlier ones instead of merging with them.
    EXPECT_EQ(compact(*tree), R"({"j":[{"n":2}],"k":{"x":3}})");
}

TEST(ParseValue, TheLastValueWinsAmongManyRepeatsOfManyKeys)
{
    // Enough members that an unstable sort would shuffle the repeats of a key.
    std::string input = "{";
    // Each of the eight keys comes eight times: k3 gets 3, 11, 19 and so on up to 59. The last
    // round, 56 to 63, must win.
    for (int at = 0; at < 64; ++at)
        input += fmt::format("{}\"k{}\":{}", at == 0 ? "" : ",", at % 8, at);
    input += "}";
    auto tree = parse_value(input);
    ASSERT_TRUE(tree) << tree.error().message();
    EXPECT_EQ(compact(*tree), R"({"k0":56,"k1":57,"k2":58,"k3":59,"k4":60,"k5":61,"k6":62,"k7":63})");
}

TEST(Parse, ReadsEachKindOfValue)
{
    struct Case {
        const char* name;
        std::string input;
        Node expected;
    };
    // The largest u64 is 2^64 - 1; one more no longer fits and becomes the double 2^64. The
    // smallest i64 is written as a subtraction because 9223372036854775808 does not fit a signed
    // 64-bit literal. The escaped NUL passes its length, 3, since a plain C string would end at
    // the NUL. In the surrogate pair, d83d and de00 combine to U+1F600, whose UTF-8 is f0 9f 98
    // 80.
    const Case cases[] = {
        // white space around the document
        {"blanks around", " \t\r\n 7 \t\r\n ", number(7)},
        {"blanks inside", "[ 1 , { \"a\" : null } ]", Node(Node::Array{number(1), Node(Node::Object{{"a", Node()}})})},
        // literals
        {"null", "null", Node()},
        {"true", "true", Node(true)},
        {"false", "false", Node(false)},
        // integers: every non-negative one is Unsigned, so -0 equals 0
        {"zero", "0", number(0)},
        {"negative zero", "-0", number(0)},
        {"largest u64", "18446744073709551615", number(18446744073709551615u)},
        {"smallest i64", "-9223372036854775808", Node::integer(std::int64_t{-9223372036854775807 - 1})},
        // integers out of range fall back to floats rather than failing
        {"beyond u64", "18446744073709551616", Node::floating(18446744073709551616.0)},
        {"beyond i64", "-9223372036854775809", Node::floating(-9223372036854775809.0)},
        // floats
        {"fraction", "1.5", Node::floating(1.5)},
        {"exponent only", "1e2", Node::floating(100.0)},
        {"negative exponent", "-25E-1", Node::floating(-2.5)},
        {"negative zero float", "-0.0", Node::floating(-0.0)},
        // strings
        {"empty string", "\"\"", Node("")},
        {"short escapes", R"("\"\\\/\b\f\n\r\t")", Node("\"\\/\b\f\n\r\t")},
        {"escaped NUL", R"("a\u0000b")", Node(std::string("a\0b", 3))},
        {"escaped two-byte", R"("\u00e9")", Node("é")},
        {"escaped surrogate pair", R"("\ud83d\ude00")", Node("\xf0\x9f\x98\x80")},
        {"raw UTF-8 and DEL", "\"é😀\x7f\"", Node("é😀\x7f")},
        // containers
        {"empty array", "[]", Node::array()},
        {"empty object", "{}", Node::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = parse(c.input);
        ASSERT_TRUE(tree) << tree.error().message();
        EXPECT_EQ(*tree, c.expected) << compact(*tree);
    }
}

TEST(Parse, NegativeZeroReadsAsTheUnsignedZero)
{
    auto tree = parse("-0");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->kind(), Node::Kind::Unsigned);
    auto float_zero = parse("-0.0");
    ASSERT_TRUE(float_zero);
    ASSERT_EQ(float_zero->kind(), Node::Kind::Float);
    // The sign bit is checked directly because -0.0 == 0.0 holds for doubles, so comparing values
    // could not show a lost sign.
    EXPECT_TRUE(std::signbit(*float_zero->as_float()));
}

TEST(Parse, RefusesWhatIsNotOneJsonDocument)
{
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // something after the document
        {"second number", "1 2",
            "parse error at line 1, column 3: syntax error while parsing value - unexpected number literal; expected "
            "end of input"},
        {"word after object", "{} x",
            "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last read: '{} x'; "
            "expected end of input"},
        {"comma after array", "[1],",
            "parse error at line 1, column 4: syntax error while parsing value - unexpected ','; expected end of "
            "input"},
        {"leading zero", "01",
            "parse error at line 1, column 2: syntax error while parsing value - unexpected number literal; expected "
            "end of input"},
        // comments
        {"line comment before", "// c\n1",
            "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '/'"},
        {"block comment before", "/* c */ 1",
            "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '/'"},
        {"line comment after", "1 // c",
            "parse error at line 1, column 3: syntax error while parsing value - invalid literal; last read: '1 /'; "
            "expected end of input"},
        // truncated input
        {"empty", "",
            "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
            "'[', "
            "'{', or a literal"},
        {"blanks only", "   ",
            "parse error at line 1, column 4: syntax error while parsing value - unexpected end of input; expected "
            "'[', "
            "'{', or a literal"},
        {"open array", "[1,",
            "parse error at line 1, column 4: syntax error while parsing value - unexpected end of input; expected "
            "'[', "
            "'{', or a literal"},
        {"member without value", "{\"a\":",
            "parse error at line 1, column 6: syntax error while parsing value - unexpected end of input; expected "
            "'[', "
            "'{', or a literal"},
        {"open string", "\"abc",
            "parse error at line 1, column 5: syntax error while parsing value - invalid string: missing closing "
            "quote; last read: '\"abc'"},
        {"cut literal", "tru",
            "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last read: 'tru'"},
        {"cut number", "1.",
            "parse error at line 1, column 3: syntax error while parsing value - invalid number; expected digit after "
            "'.'; last read: '1.'"},
        // extensions other readers allow
        {"trailing comma in array", "[1,]",
            "parse error at line 1, column 4: syntax error while parsing value - unexpected ']'; expected '[', '{', or "
            "a literal"},
        {"trailing comma in object", "{\"a\":1,}",
            "parse error at line 1, column 8: syntax error while parsing object key - unexpected '}'; expected string "
            "literal"},
        {"NaN", "NaN",
            "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: 'N'"},
        {"single quotes", "'a'",
            "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '''"},
        {"number key", "{1:2}",
            "parse error at line 1, column 2: syntax error while parsing object key - unexpected number literal; "
            "expected string literal"},
        {"raw line feed in string", "\"a\nb\"",
            "parse error at line 2, column 0: syntax error while parsing value - invalid string: control character "
            "U+000A (LF) must be escaped to \\u000A or \\n; last read: '\"a<U+000A>'"},
        // ill-formed UTF-8, in values and in keys
        {"byte FF", "\"\xff\"",
            "parse error at line 1, column 2: syntax error while parsing value - invalid string: ill-formed UTF-8 "
            "byte; last read: '\"\xff'"},
        {"overlong slash", "\"\xc0\xaf\"",
            "parse error at line 1, column 2: syntax error while parsing value - invalid string: ill-formed UTF-8 "
            "byte; last read: '\"\xc0'"},
        {"encoded surrogate", "\"\xed\xa0\x80\"",
            "parse error at line 1, column 3: syntax error while parsing value - invalid string: ill-formed UTF-8 "
            "byte; last read: '\"\xed\xa0'"},
        {"beyond U+10FFFF", "\"\xf4\x90\x80\x80\"",
            "parse error at line 1, column 3: syntax error while parsing value - invalid string: ill-formed UTF-8 "
            "byte; last read: '\"\xf4\x90'"},
        {"cut sequence", "\"\xe2\x82\"",
            "parse error at line 1, column 4: syntax error while parsing value - invalid string: ill-formed UTF-8 "
            "byte; last read: '\"\xe2\x82\"'"},
        {"bad key", "{\"\xff\":1}",
            "parse error at line 1, column 3: syntax error while parsing object key - invalid string: ill-formed "
            "UTF-8 byte; last read: '\"\xff'; expected string literal"},
        // numbers beyond a double
        {"overflow", "1e400", "number overflow parsing '1e400'"},
        {"negative overflow", "-1e400", "number overflow parsing '-1e400'"},
        {"overflow inside", "{\"a\":[0,1e400]}", "number overflow parsing '1e400'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = parse(c.input);
        // The tree is dereferenced for the message only when this fails, which is exactly when
        // there is one.
        ASSERT_FALSE(tree) << compact(*tree);
        // Number overflow counts as Syntax too, although its message has a different form.
        EXPECT_EQ(tree.error().kind(), JsonError::Kind::Syntax);
        EXPECT_EQ(tree.error().message(), c.expected);
        // The value form goes through the same reader.
        auto value = parse_value(c.input);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error(), tree.error());
    }
}

TEST(Parse, LoneSurrogateEscapesDoNotCrash)
{
    // A high half alone, a low half alone, a high half followed by an ordinary escape, and a high
    // half inside an array. The test leaves open whether these are accepted: it requires either a
    // Syntax error or a tree that to_text can write.
    for (const char* input : {R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", R"(["\udbff",1])"}) {
        SCOPED_TRACE(input);
        auto tree = parse(input);
        if (!tree) {
            EXPECT_EQ(tree.error().kind(), JsonError::Kind::Syntax);
        } else {
            // Whatever the reader lets through must still be text the writer takes.
            EXPECT_TRUE(to_text(*tree)) << to_text(*tree).error().message();
        }
    }
}

TEST(Parse, AcceptsOneHundredTwentyEightLevelsAndRefusesOneMore)
{
    for (bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        auto deepest = objects ? nested_objects(128, true) : nested_arrays(128, true);
        auto accepted = parse(deepest);
        ASSERT_TRUE(accepted) << accepted.error().message();
        // The accepted tree can be written and sorted without any limit of their own getting in the way.
        auto text = to_text(*accepted);
        ASSERT_TRUE(text);
        // The generators emit no blanks, so writing the tree back must give the input character
        // for character.
        EXPECT_EQ(*text, deepest);
        EXPECT_TRUE(parse_value(deepest));

        // The depth is that of the open containers, not a count of all of them.
        auto siblings = objects ? "{\"x\":" + nested_objects(127, true) + ",\"y\":" + nested_objects(127, true) + "}"
                                : "[" + nested_arrays(127, true) + "," + nested_arrays(127, true) + "]";
        // The outer container adds one level to 127, so the depth is exactly 128 although 1 + 127
        // + 127 = 255 containers are opened. A counter that was not lowered on closing would
        // refuse this.
        EXPECT_TRUE(parse(siblings)) << parse(siblings).error().message();

        // Closed and otherwise well formed, so its depth is the only ground for refusal.
        auto refused = parse(objects ? nested_objects(129, true) : nested_arrays(129, true));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), JsonError::syntax("nesting deeper than 128 levels"));
    }
}

TEST(Parse, HostileNestingIsRefusedQuicklyWithoutCrashing)
{
    struct Case {
        const char* name;
        std::string input;
    };
    // Several inputs are also cut short or end in garbage, yet each must report the nesting error.
    // That holds only if the reader gives up on opening level 129, before it meets the later
    // fault.
    const Case cases[] = {
        {"closed arrays", nested_arrays(10'000, true)},
        {"unclosed arrays", nested_arrays(10'000, false)},
        {"closed objects", nested_objects(10'000, true)},
        {"unclosed objects", nested_objects(10'000, false)},
        {"alternating",
            [] {
                std::string text;
                // Each round opens an array and an object, so 5,000 rounds make 10,000 levels,
                // with no value after the last colon.
                for (int level = 0; level < 5'000; ++level)
                    text += "[{\"a\":";
                return text;
            }()},
        // Reading stops at the limit: what lies deeper is never looked at.
        {"garbage below the limit", nested_arrays(129, false) + "garbage"},
        {"a million levels", nested_arrays(1'000'000, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bound covers both reads together, and a steady clock keeps system time changes out
        // of the measurement.
        auto started = std::chrono::steady_clock::now();
        auto tree = parse(c.input);
        auto value = parse_value(c.input);
        auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(tree);
        EXPECT_EQ(tree.error(), JsonError::syntax("nesting deeper than 128 levels"));
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error(), tree.error());
        // Reading a megabyte once takes milliseconds even under the sanitizers on a loaded machine;
        // a reader that looked at the levels below the limit again for each level would take
        // many minutes on a million, and one that descended them would overflow the stack instead.
        EXPECT_LT(elapsed, std::chrono::seconds(30));
    }
}

} // namespace
} // namespace pellix_core::json
