// What the endpoint decides before any command runs: who may talk to it, which bodies it reads,
// the info file that hands out its token, and the option that turns it on.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "endpoint/access_token.hpp"
#include "endpoint/info_file.hpp"
#include "endpoint/request_body.hpp"
#include "endpoint/request_guard.hpp"
#include "endpoint/test_endpoint.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::endpoint {
namespace {

using pellix_core::json::Node;

// As long as a fresh token, and made of a digit that has an upper-case form, which `upper_token`
// needs.
const std::string token(64, 'a');
// Same length as `token` and different in the last character only, so a comparison that stops
// early would take it for the right one.
const std::string other_token = std::string(63, 'a') + "b";
// The facts hold views, so every text they are given lives here.
const std::string longer_token = token + "a";
// The same hexadecimal value as `token` but another text: the comparison must heed case.
const std::string upper_token(64, 'A');

// Judges one good request and variants of it that mostly differ in a single fact, so a wrong
// verdict points at the fact that caused it. No socket is involved; the guard sees only the facts.
TEST(RequestGuard, RefusesEveryRequestThatIsNotOurOwnAndOnlyThose)
{
    const RequestGuard guard(43117, token);
    // `status` is empty for a request that must be admitted, otherwise it is the refusal's HTTP
    // status: 401 for the token, 403 for where the request comes from.
    struct Case {
        const char* name;
        RequestFacts request;
        std::optional<unsigned> status;
    };
    // Carries no Origin, which the guard must accept as long as the Host and the token are right.
    const RequestFacts good{true, "127.0.0.1:43117", std::nullopt, token};
    // Copies `good` before changing it, so no case inherits another's change.
    auto with = [&](auto change) {
        RequestFacts facts = good;
        change(facts);
        return facts;
    };
    const Case cases[] = {
        {"a page's read without Origin", good, std::nullopt},
        {"a page's own POST", with([](RequestFacts& f) { f.origin = "http://127.0.0.1:43117"; }), std::nullopt},
        // The token
        {"no token", with([](RequestFacts& f) { f.token = std::nullopt; }), 401},
        {"empty token", with([](RequestFacts& f) { f.token = ""; }), 401},
        {"last digit wrong", with([&](RequestFacts& f) { f.token = other_token; }), 401},
        {"a prefix of it", with([&](RequestFacts& f) { f.token = std::string_view(token).substr(0, 63); }), 401},
        {"followed by more", with([&](RequestFacts& f) { f.token = longer_token; }), 401},
        {"in upper case", with([](RequestFacts& f) { f.token = upper_token; }), 401},
        // Host: a rebound name, another port, none
        {"Host localhost", with([](RequestFacts& f) { f.host = "localhost:43117"; }), 403},
        {"Host of another port", with([](RequestFacts& f) { f.host = "127.0.0.1:43118"; }), 403},
        {"Host without port", with([](RequestFacts& f) { f.host = "127.0.0.1"; }), 403},
        {"Host of a rebound name", with([](RequestFacts& f) { f.host = "evil.example:43117"; }), 403},
        {"no Host", with([](RequestFacts& f) { f.host = std::nullopt; }), 403},
        // Origin: another site's page, a sandboxed or file page, our own under another name
        {"foreign Origin", with([](RequestFacts& f) { f.origin = "http://evil.example"; }), 403},
        {"Origin null", with([](RequestFacts& f) { f.origin = "null"; }), 403},
        {"Origin localhost", with([](RequestFacts& f) { f.origin = "http://localhost:43117"; }), 403},
        {"Origin with a slash", with([](RequestFacts& f) { f.origin = "http://127.0.0.1:43117/"; }), 403},
        {"Origin of the views", with([](RequestFacts& f) { f.origin = "pellix://localhost"; }), 403},
        // A refused place outranks a missing token: nothing tells a foreign page about the token.
        {"foreign Origin, no token", with([](RequestFacts& f) { f.origin = "http://evil.example"; f.token = std::nullopt; }), 403},
        {"another machine", with([](RequestFacts& f) { f.from_loopback = false; }), 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refusal = guard.judge(c.request);
        // Has to be fatal: after it, a refusal implies an expected status, so both may be
        // dereferenced below.
        ASSERT_EQ(refusal.has_value(), c.status.has_value());
        if (refusal) {
            EXPECT_EQ(refusal->status, *c.status);
        }
    }
    // The guard builds its origin from the port it was given, with the address in numbers and no
    // trailing slash. That is why the localhost and slash variants above are refused.
    EXPECT_EQ(guard.origin(), "http://127.0.0.1:43117");
}

// Checks the form of a generated token and then the comparison, which must look at length as well
// as content.
TEST(AccessToken, IsFreshEachTimeAndComparedWhole)
{
    const auto first = fresh_access_token();
    const auto second = fresh_access_token();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    // 64 hexadecimal digits stand for 32 bytes, and only lower-case ones are allowed.
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(*first, *second);

    EXPECT_TRUE(tokens_equal(*first, *first));
    EXPECT_FALSE(tokens_equal(*first, *second));
    // Neither an empty text nor a correct first half may pass: a comparison over the shorter
    // length alone would accept both.
    EXPECT_FALSE(tokens_equal("", *first));
    EXPECT_FALSE(tokens_equal(first->substr(0, 32), *first));
    // The function answers plain equality, so two empty texts match; refusing an empty token as
    // such is not its task.
    EXPECT_TRUE(tokens_equal("", ""));
}

// Each outcome of reading a body, JSON, bytes or failure, is turned into one text, so that a
// single table can hold them all.
TEST(RequestBody, ReadsJsonAndBytesAndRefusesOtherTypesUnread)
{
    struct Case {
        const char* name;
        std::optional<std::string_view> content_type;
        std::string_view bytes;
        // The JSON the body becomes, "bytes:<n>" for bytes, or the failure.
        std::string expected;
    };
    // The bytes case gives its length explicitly because its first byte is zero; without the 3 the
    // view would end there and be empty. An empty body counts as `{}` under the JSON type or under
    // none, but as zero bytes under the octet-stream type.
    const Case cases[] = {
        {"JSON", "application/json", R"({"kind":"camera"})", R"({"kind":"camera"})"},
        {"JSON with parameters in any case", "Application/JSON; charset=UTF-8", "[1,2]", "[1,2]"},
        {"repeated keys kept for the reader to refuse", "application/json", R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
        {"no body and no type", std::nullopt, "", "{}"},
        {"an empty JSON body", "application/json", "", "{}"},
        {"bytes", "application/octet-stream", std::string_view("\0\1\2", 3), "bytes:3"},
        {"no bytes", "application/octet-stream", "", "bytes:0"},
        // Failures
        {"not JSON", "application/json", "{", "NotJson"},
        {"trailing text", "application/json", "{} x", "NotJson"},
        {"a form", "application/x-www-form-urlencoded", "a=1", "UnsupportedType"},
        {"plain text", "text/plain", "{}", "UnsupportedType"},
        {"a body without type", std::nullopt, "{}", "UnsupportedType"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto body = read_request_body(c.content_type, c.bytes);
        std::string got;
        // The order matters: the error is looked at first, since the variant may only be read when
        // there is a body. What is not bytes must then be a `Node`, and `std::get` would throw
        // otherwise.
        if (!body)
            got = body.error().fault == BodyFault::NotJson ? "NotJson" : "UnsupportedType";
        else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*body))
            got = "bytes:" + std::to_string(bytes->size());
        else
            got = pellix_core::json::to_text(std::get<Node>(*body)).value();
        EXPECT_EQ(got, c.expected);
    }
    // The table compares only the kind of failure. Here the message's fixed beginning is checked,
    // while the parser's own words after it stay free.
    const auto broken = read_request_body("application/json", "{");
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().message.starts_with("the arguments are not JSON: ")) << broken.error().message;
}

// Writes over an existing file with wider permissions and then checks mode, exact content and the
// folder's entries.
TEST(InfoFile, IsPrivateWholeAndReplacesAWiderFile)
{
    pellix_testing::ScratchFolder folder;
    const auto path = folder / "endpoint.json";
    // A file left there, readable by all, must not lend its mode to the token.
    pellix_testing::write_content(path, "old");
    ::chmod(path.c_str(), 0644);

    ASSERT_TRUE(write_endpoint_info(path, {"http://127.0.0.1:5/", token, 321}).has_value());
    // Only the nine permission bits are compared, as `st_mode` also holds the file type. 0600 is
    // reading and writing for the owner and nothing for anyone else.
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(pellix_testing::file_content(path),
        R"({"url":"http://127.0.0.1:5/","token":")" + token + R"(","pid":321})");
    // Nothing else is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 1);

    // A parent folder that does not exist is reported as a failure; the writer does not create it.
    EXPECT_FALSE(write_endpoint_info(folder / "missing" / "endpoint.json", {"u", token, 1}).has_value());
}

// The option's result has two layers: an error when the option is named without a file, and
// otherwise an optional path that is empty when the option is absent.
TEST(TestEndpointOption, IsOffUnlessNamedWithAFile)
{
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        std::optional<std::string> expected; // "error" for a failure
    };
    // The first argument is the program's name and is not examined, even when it looks like the
    // option. The text has to include the equals sign: with it and no path the result is an error,
    // without it the argument counts as some other one.
    const Case cases[] = {
        {"no arguments", {"pellix"}, std::nullopt},
        {"other arguments", {"pellix", "--verbose"}, std::nullopt},
        {"the option", {"pellix", "--test-endpoint=/tmp/e.json"}, "/tmp/e.json"},
        {"among others", {"pellix", "-x", "--test-endpoint=rel/e.json"}, "rel/e.json"},
        {"without a file", {"pellix", "--test-endpoint="}, "error"},
        {"as the program's name", {"--test-endpoint=/tmp/e.json"}, std::nullopt},
        {"without its equals sign", {"pellix", "--test-endpoint"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto option = test_endpoint_option(c.arguments);
        // Error cases end here, because the checks after this need a result to look into.
        if (c.expected == "error") {
            EXPECT_FALSE(option.has_value());
            continue;
        }
        ASSERT_TRUE(option.has_value());
        // Compares presence first, so that a path found where none was expected fails too,
        // although the comparison below is then skipped.
        EXPECT_EQ(option->has_value(), c.expected.has_value());
        if (*option && c.expected) {
            EXPECT_EQ(option->value(), std::filesystem::path(*c.expected));
        }
    }
}

} // namespace
} // namespace pellix_desktop_lib::endpoint
