/*
 * Checks the helpers that turn the module's C strings into results and the client's values into C
 * strings. Most tests set a reply with reset_fake_module, have fake_issue allocate it, pass it to
 * the helper with the fake table, then compare the issued and released addresses, so ownership is
 * tested along with the content. The last two tests use the linked module's own table instead. The
 * record type and its schema come first, since decoding it needs both.
 */
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "fake_module.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

// A reply record of the generic shape, with fields as narrow as the module's dimensions.
struct SizeReply {
    // Unsigned 32-bit fields make the range cases possible: 4294967295 is the largest value that
    // fits, so 4294967296 must be refused, as must -1.
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const SizeReply&, const SizeReply&) = default;
};

} // namespace
} // namespace pellix_macos_bridge::ffi

// The specialization has to stand outside the bridge's namespace and before the first decode of
// SizeReply, which is why that namespace is closed above and opened again below. Both keys are
// required, so a reply lacking one fails with the key's name instead of keeping the default 0.
template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::SizeReply> {
    // The first name shows up in error texts, as in "expected struct SizeReply"; renaming it
    // breaks the bare text case.
    static constexpr TypeInfo info{"SizeReply", "pellix_macos_bridge::ffi::tests"};
    static constexpr auto fields = std::tuple{
        required("width", &pellix_macos_bridge::ffi::SizeReply::width),
        required("height", &pellix_macos_bridge::ffi::SizeReply::height),
    };
};

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_core::ErrorKind;
using testing::fake_api;
using testing::fake_issue;
using testing::fake_module;
using testing::reset_fake_module;

// Every text the module issued was released exactly once, and nothing else was released.
void expect_each_reply_released_once()
{
    // Comparing addresses in order catches a leak as a missing entry and a foreign pointer as an
    // extra one. A release of null would be recorded too, so for a null reply this also demands
    // that string_free isn't called.
    EXPECT_EQ(fake_module().released, fake_module().issued);
}

TEST(DecodeBridgeReply, ReadsTheRecordOrTheErrorTheReplyCarries)
{
    struct Expected {
        ErrorKind kind;
        std::string message;
    };
    struct Case {
        std::string name;
        std::optional<std::string> reply;
        // The alternative held here decides whether the case must succeed or fail.
        std::variant<SizeReply, Expected> expected;
    };
    // The messages are compared whole, so positions count: in the trailing text case the object
    // takes 22 characters and the space one, which puts the x at column 24. An "error" key counts
    // only when its value is a string; with 5 or null the reply is read as a record and fails only
    // if a size is missing. In the array case the first element is read as the first field, width,
    // hence "expected u32" for a map.
    const Case cases[] = {
        // Success objects.
        {"plain", R"({"width":1920,"height":1080})", SizeReply{1920, 1080}},
        {"unknown keys ignored", R"({"height":2,"codec":"hevc","width":1})", SizeReply{1, 2}},
        {"error of another type ignored", R"({"error":5,"width":3,"height":4})", SizeReply{3, 4}},
        // The module answered nothing.
        {"null", std::nullopt, Expected{ErrorKind::Platform, "bridge returned nothing"}},
        // Error objects win over success keys.
        {"error object", R"({"error":"device not found"})", Expected{ErrorKind::Platform, "device not found"}},
        {"error beside success keys", R"({"width":1,"error":"device not found","height":2})",
            Expected{ErrorKind::Platform, "device not found"}},
        {"encode failure", R"({"error":"could not encode result"})",
            Expected{ErrorKind::Platform, "could not encode result"}},
        {"empty error text", R"({"error":""})", Expected{ErrorKind::Platform, ""}},
        // Not JSON.
        {"not json", "device not found",
            Expected{ErrorKind::Serialization,
                "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: 'd'"}},
        {"empty text", "",
            Expected{ErrorKind::Serialization,
                "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
                "expected '[', '{', or a literal"}},
        {"trailing text", R"({"width":1,"height":2} x)",
            Expected{ErrorKind::Serialization,
                "parse error at line 1, column 24: syntax error while parsing value - invalid literal; "
                "last read: '2} x'; expected end of input"}},
        // Read failures name the key.
        {"error number without success keys", R"({"error":5})",
            Expected{ErrorKind::Serialization, "missing field `width`"}},
        {"error null", R"({"error":null,"width":1})", Expected{ErrorKind::Serialization, "missing field `height`"}},
        {"duplicate key", R"({"width":1,"width":2,"height":3})",
            Expected{ErrorKind::Serialization, "duplicate field `width`"}},
        {"negative", R"({"width":-1,"height":2})",
            Expected{ErrorKind::Serialization, "invalid value: integer `-1`, expected u32"}},
        {"beyond 32 bits", R"({"width":4294967296,"height":2})",
            Expected{ErrorKind::Serialization, "invalid value: integer `4294967296`, expected u32"}},
        {"fraction", R"({"width":1.5,"height":2})",
            Expected{ErrorKind::Serialization, "invalid type: floating point `1.5`, expected u32"}},
        {"wrong type", R"({"width":"1","height":2})",
            Expected{ErrorKind::Serialization, "invalid type: string \"1\", expected u32"}},
        {"bare text", R"("device not found")",
            Expected{ErrorKind::Serialization, "invalid type: string \"device not found\", expected struct SizeReply"}},
        {"error inside an array", R"([{"error":"device not found"}])",
            Expected{ErrorKind::Serialization, "invalid type: map, expected u32"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_module(c.reply);
        // The raw pointer goes straight into the decoder, which takes over its release; the test
        // must not free it.
        const auto decoded = decode_bridge_reply<SizeReply>(fake_api(), fake_issue());
        if (const auto* record = std::get_if<SizeReply>(&c.expected)) {
            ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
            EXPECT_EQ(*decoded, *record);
        } else {
            const auto& error = std::get<Expected>(c.expected);
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error().kind(), error.kind);
            EXPECT_EQ(decoded.error().message(), error.message);
        }
        // Tests whether a reply was set, not whether it has text: the empty text case still issues
        // one allocation. It also keeps the comparison below from passing on two empty lists when
        // a text was due.
        EXPECT_EQ(fake_module().issued.size(), c.reply ? 1u : 0u);
        expect_each_reply_released_once();
    }
}

TEST(TakeBridgeString, CopiesRepairsAndReleasesAtOnce)
{
    struct Case {
        std::string name;
        std::optional<std::string> reply;
        std::optional<std::string> expected;
    };
    // Null and empty text stay apart: the first gives nullopt, the second an empty string. The
    // literals are split after the escape because a hex escape takes every hex digit that follows,
    // and the e of "era" is one. The bytes EF BF BD are U+FFFD, the replacement character, in
    // UTF-8.
    const Case cases[] = {
        {"null gives none", std::nullopt, std::nullopt},
        {"empty", "", ""},
        {"plain", R"({"handle":1})", R"({"handle":1})"},
        {"ill-formed UTF-8 replaced",
            "cam\xFF"
            "era",
            "cam\xEF\xBF\xBD"
            "era"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_module(c.reply);
        // The result is compared after the module's text has been freed, so it has to be a copy of
        // its own.
        EXPECT_EQ(take_bridge_string(fake_api(), fake_issue()), c.expected);
        expect_each_reply_released_once();
    }
}

TEST(DecodeBridgeReply, ReadsIllFormedUtf8WithReplacements)
{
    // C3 opens a two-byte sequence, but 28, the character (, can't continue it. Only the C3 is
    // replaced and the parenthesis stays, so the JSON around it remains readable and the error
    // text still comes through.
    reset_fake_module("{\"error\":\"Can't use Cam\xC3\x28\"}");
    const auto decoded = decode_bridge_reply<SizeReply>(fake_api(), fake_issue());
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind(), ErrorKind::Platform);
    EXPECT_EQ(decoded.error().message(), "Can't use Cam\xEF\xBF\xBD(");
    expect_each_reply_released_once();
}

TEST(PathCstring, RefusesNulAndRepairsTheRest)
{
    struct Case {
        std::string name;
        std::filesystem::path input;
        std::optional<std::string> expected;
    };
    // The NUL cases pass their lengths, 12 and 11 bytes, since a plain literal would stop at the
    // NUL and test an ordinary path. A NUL at the very end is refused as well, though a C reader
    // would see the same path without it.
    const Case cases[] = {
        {"plain", "/tmp/Pellix/Recording 1.mov", "/tmp/Pellix/Recording 1.mov"},
        {"ill-formed UTF-8 replaced", "/tmp/\xFFmovie.mov", "/tmp/\xEF\xBF\xBDmovie.mov"},
        {"NUL inside", std::string("/tmp/a\0b.mov", 12), std::nullopt},
        {"NUL at end", std::string("/tmp/a.mov\0", 11), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto argument = path_cstring(c.input);
        if (c.expected) {
            ASSERT_TRUE(argument.has_value()) << argument.error().display();
            EXPECT_EQ(*argument, *c.expected);
        } else {
            ASSERT_FALSE(argument.has_value());
            EXPECT_EQ(argument.error().kind(), ErrorKind::InvalidInput);
            EXPECT_EQ(argument.error().message(), "bad path");
        }
    }
}

TEST(JsonCstring, WritesCompactTextWithoutNulOrIllFormedUtf8)
{
    using pellix_core::json::Node;
    struct Case {
        std::string name;
        Node input;
        std::string expected;
    };
    const Case cases[] = {
        {"object in order",
            Node(Node::Object{{"deviceId", Node("cam-1")}, {"deviceAudio", Node(true)}, {"microphone", Node(false)}}),
            R"({"deviceId":"cam-1","deviceAudio":true,"microphone":false})"},
        {"NUL escaped", Node(Node::Object{{"path", Node(std::string("a\0b", 3))}}), R"({"path":"a\u0000b"})"},
        {"ill-formed key and text repaired", Node(Node::Object{{"k\xFF", Node(Node::Array{Node("v\xFF")})}}),
            "{\"k\xEF\xBF\xBD\":[\"v\xEF\xBF\xBD\"]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = json_cstring(c.input);
        EXPECT_EQ(text, c.expected);
        // With no NUL inside, a C reader gets the whole text and not a cut-off object.
        EXPECT_EQ(text.find('\0'), std::string::npos);
    }
}

TEST(QueryBridgeVersion, GivesTheTextOrEmpty)
{
    struct Case {
        std::string name;
        std::optional<std::string> reply;
        std::string expected;
    };
    // Unlike take_bridge_string, which gives nullopt for null, this query folds null into an empty
    // string, so a caller can't tell the two apart.
    const Case cases[] = {
        {"text", "PellixBridge 0.1.0 on Linux Test OS", "PellixBridge 0.1.0 on Linux Test OS"},
        {"null gives empty", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_fake_module(c.reply);
        // No text is issued beforehand: fake_api points bridge_version at fake_issue, so the query
        // itself causes the allocation it must release.
        EXPECT_EQ(query_bridge_version(fake_api()), c.expected);
        expect_each_reply_released_once();
    }
}

TEST(LinkedModule, AnswersItsVersion)
{
    const std::string version = query_bridge_version(BridgeApi::linked());
    // What follows "on " is left open, so the test doesn't depend on the system's name and
    // version.
    EXPECT_TRUE(version.starts_with("PellixBridge 0.1.0 on ")) << version;
}

TEST(LinkedModule, ReleasesNullWithoutHarm)
{
    // There is nothing to compare here; the test passes this line if the call returns.
    BridgeApi::linked().string_free(nullptr);
    EXPECT_EQ(take_bridge_string(BridgeApi::linked(), nullptr), std::nullopt);
}

} // namespace
} // namespace pellix_macos_bridge::ffi
