/*
 * Checks the JSON text of replies: a reply is encoded compactly with its members in order, and one
 * holding ill-formed UTF-8 is replaced as a whole by a fixed error text. Error replies built from
 * a message fall back to that same text.
 */
#include "runtime/reply.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pellix_bridge::runtime {
namespace {

using pellix_core::json::Node;

// Takes the key as a string of its own, so that a case can give one that is not UTF-8.
Node object_of(std::string key, Node value)
{
    Node::Object members;
    members.emplace_back(std::move(key), std::move(value));
    return Node(std::move(members));
}

TEST(Reply, EncodesCompactlyOrGivesTheFixedFailure)
{
    struct Case {
        const char* name;
        Node reply;
        std::string expected;
    };
    Node::Object size;
    size.emplace_back("width", Node::integer(std::uint64_t{1920}));
    size.emplace_back("height", Node::integer(std::uint64_t{1080}));
    // \xC3 opens a two-byte sequence that is never completed, \xFF occurs nowhere in UTF-8, and ED
    // A0 80 would be the surrogate U+D800. That last one sits inside an array, so the check has to
    // reach nested values.
    const Case cases[] = {
        // Replies that encode
        {"members in their order, no blanks", Node(size), R"({"width":1920,"height":1080})"},
        {"well-formed UTF-8 passes unchanged", object_of("name", Node("Caméra")), R"({"name":"Caméra"})"},
        {"an empty object", Node::object(), "{}"},
        // Replies that do not: the fixed text, whatever part is broken
        {"a text value that is not UTF-8", object_of("name", Node("cam\xC3")), R"({"error":"could not encode result"})"},
        {"a key that is not UTF-8", object_of("n\xFF", Node(true)), R"({"error":"could not encode result"})"},
        {"a surrogate deep in an array",
            object_of("texts", Node(Node::Array{Node("ok"), Node("\xED\xA0\x80")})),
            R"({"error":"could not encode result"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_reply(c.reply), c.expected);
    }
}

TEST(Reply, ErrorReplyHoldsOnlyTheMessage)
{
    EXPECT_EQ(error_reply("invalid capture request"), R"({"error":"invalid capture request"})");
    EXPECT_EQ(error_reply("line\nbreak"), R"({"error":"line\nbreak"})");
    // A lone continuation byte: even an error reply can fail to encode.
    EXPECT_EQ(error_reply("\x80"), could_not_encode_reply);
}

} // namespace
} // namespace pellix_bridge::runtime
