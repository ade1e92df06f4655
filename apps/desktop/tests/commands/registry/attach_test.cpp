#include <gtest/gtest.h>

#include "commands/registry/attach.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::registry {
namespace {

using pellix_core::domain::recording::RecordingId;

struct Titles {
    std::vector<std::string> renamed;
};

std::expected<void, error::CommandError> rename(Titles& titles, RecordingId, std::string title)
{
    // The check comes before the push, so a refused title leaves no trace in the service.
    if (title.empty())
        return std::unexpected(error::CommandError{"invalid input: empty title"});
    titles.renamed.push_back(std::move(title));
    return {};
}

std::expected<std::optional<std::string>, error::CommandError> background(std::optional<std::string> source)
{
    return source;
}

// Pass valid JSON: a failed expectation is recorded but does not leave the helper, and the next
// step dereferences the parsed node.
Reply run(const AttachedHandler& handler, const CommandServices& services, std::string_view args)
{
    auto node = pellix_core::json::parse_value(args);
    EXPECT_TRUE(node);
    return handler.run(services, *node);
}

const Reply::Outcome resolve = Reply::Outcome::Resolve;
const Reply::Outcome reject = Reply::Outcome::Reject;

TEST(AttachedHandler, ReadsTheDeclaredArgumentsAndAnswersAsDeclared)
{
    Titles titles;
    CommandServices services;
    // The handler has to reach this very object, since the last expectation of the test reads what
    // was pushed into it.
    services.provide(titles);
    const AttachedHandler renaming = attach<cmd::rename_recording>(&rename);
    const AttachedHandler preparing = attach<cmd::prepare_background>(&background);
    EXPECT_EQ(renaming.name, "rename_recording");

    struct Case {
        const char* name;
        const AttachedHandler& handler;
        const char* args;
        Reply reply;
    };
    // A bare key and value without braces. The formats below add them: "{{" and "}}" print one
    // brace, so no_title becomes an object holding just the id.
    const char* const id = R"("id":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c")";
    const std::string with_title = fmt::format(R"({{{},"title":"Demo","extra":1}})", id);
    const std::string empty_title = fmt::format(R"({{{},"title":""}})", id);
    const std::string no_title = fmt::format(R"({{{}}})", id);
    const std::string number_title = fmt::format(R"({{{},"title":5}})", id);
    // Rejections come in two shapes: a failure returned by the command is an object with a
    // message, while arguments that can't be read give a bare JSON string.
    const Case cases[] = {
        {"extra keys are ignored", renaming, with_title.c_str(), {resolve, "null"}},
        {"a command failure is an object", renaming, empty_title.c_str(),
            {reject, R"({"message":"invalid input: empty title"})"}},
        {"a missing key is a plain string", renaming, no_title.c_str(),
            {reject,
                R"("invalid args `title` for command `rename_recording`: command rename_recording missing required key title")"}},
        {"a wrong type names the key", renaming, number_title.c_str(),
            {reject, R"("invalid args `title` for command `rename_recording`: invalid type: integer `5`, expected a string")"}},
        {"an optional argument left out", preparing, "{}", {resolve, "null"}},
        {"an optional argument as null", preparing, R"({"source":null})", {resolve, "null"}},
        {"an optional argument given", preparing, R"({"source":"/p.png"})", {resolve, R"("/p.png")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.handler, services, c.args), c.reply);
    }
    // Four cases call the renaming handler but one title arrives: the empty one is refused inside
    // the function, and the other two fail before it is called.
    EXPECT_EQ(titles.renamed, std::vector<std::string>{"Demo"});
}

TEST(AttachedHandler, AMissingServiceIsAPlainStringAndRunsNothing)
{
    const CommandServices none;
    const Reply reply = run(attach<cmd::rename_recording>(&rename), none,
        R"({"id":"3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c","title":"Demo"})");
    EXPECT_EQ(reply.outcome, reject);
    EXPECT_EQ(reply.json,
        R"("state not managed for field `state` on command `rename_recording`. You must call `.manage()` before using this command")");
}

} // namespace
} // namespace pellix_desktop_lib::commands::registry
