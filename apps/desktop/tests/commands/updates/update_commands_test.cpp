/*
 * Runs the attached update handlers against a test bed's server and compares each whole reply,
 * outcome and JSON text together. The first test is one session over a single service, so each
 * expected reply depends on the calls before it: idle, then available, then ready. Counting the
 * server's requests afterwards tells an answer given from state apart from one that went to the
 * network again. The second test runs a handler with no service provided.
 */
#include "commands/updates/update_commands.hpp"

#include <gtest/gtest.h>

#include "pellix_testing/scratch_folder.hpp"
#include "update_bed.hpp"

namespace pellix_desktop_lib::commands::updates {
namespace {

using registry::Reply;

struct Call {
    const char* command;
    const char* args;
    Reply reply;
};

// The handlers as the router runs them: arguments from JSON, the service found by type.
Reply run(std::string_view command, std::string_view args, const registry::CommandServices& services)
{
    // Takes the first handler whose name matches. `args` must be valid JSON, because the parse
    // result is dereferenced without a check.
    for (const auto& handler : attached_update_commands()) {
        if (handler.name == command)
            return handler.run(services, *pellix_core::json::parse_value(args));
    }
    // Reached only when no name matched. The failure is recorded without ending the test, and the
    // empty reply lets the caller's comparison go on.
    ADD_FAILURE() << command << " is not attached";
    return {};
}

TEST(UpdateCommands, AnswerStatusesAndRefuseTheRestartWithItsSentence)
{
    pellix_testing::ScratchFolder scratch;
    pellix_update_testing::UpdateBed bed(scratch.path(), "1.0.0");
    bed.offer("1.2.0");
    auto service = bed.make();
    registry::CommandServices services;
    services.provide(*service);

    const auto resolve = Reply::Outcome::Resolve;
    const auto reject = Reply::Outcome::Reject;
    const std::string available = R"({"state":"available","version":"1.2.0","notes":"Notes for 1.2.0"})";
    const std::string ready = R"({"state":"ready","version":"1.2.0","notes":"Notes for 1.2.0"})";
    // Order matters here: moving a row changes the state in which the later ones run.
    const Call calls[] = {
        {"update_status", "{}", {resolve, R"({"state":"idle"})"}},
        {"restart_to_update", "{}", {reject, R"({"message":"No update is waiting to be installed."})"}},
        {"check_for_updates", "{}", {reject, R"("invalid args `install` for command `check_for_updates`: command check_for_updates missing required key install")"}},
        {"check_for_updates", R"({"install":false})", {resolve, available}},
        // Available is not guarded: a new check runs and finds the same update.
        {"check_for_updates", R"({"install":false})", {resolve, available}},
        {"update_status", "{}", {resolve, available}},
        {"restart_to_update", "{}", {reject, R"({"message":"No update is waiting to be installed."})"}},
        {"install_update", "{}", {resolve, ready}},
        {"install_update", "{}", {resolve, ready}},
        {"check_for_updates", R"({"install":true})", {resolve, ready}},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(std::string(call.command) + " " + call.args);
        EXPECT_EQ(run(call.command, call.args, services), call.reply);
    }
    // Two feed requests come from the two checks with `install` false. The check without its key
    // was rejected before reaching the feed, and the last check found the update already ready.
    // One package request means that the second `install_update` answered without downloading
    // again.
    EXPECT_EQ(bed.server->requests(pellix_update_testing::feed_path), 2);
    EXPECT_EQ(bed.server->requests(pellix_update_testing::package_path), 1);

    // An update is ready by now, so the recorder alone decides between the two refusals that
    // follow.
    bed.recorder_idle = false;
    EXPECT_EQ(run("restart_to_update", "{}", services),
        (Reply{reject, R"({"message":"Stop the recording before restarting to update."})"}));
    bed.recorder_idle = true;
    EXPECT_EQ(run("restart_to_update", "{}", services),
        (Reply{reject, R"({"message":"Couldn't restart into Pellix 1.2.0: restarts are recorded in this test"})"}));
}

TEST(UpdateCommands, WithoutTheServiceTheyRejectWithTheShellsText)
{
    const registry::CommandServices none;
    EXPECT_EQ(run("update_status", "{}", none),
        (Reply{Reply::Outcome::Reject, R"("state not managed for field `state` on command `update_status`. You must call `.manage()` before using this command")"}));
}

} // namespace
} // namespace pellix_desktop_lib::commands::updates
