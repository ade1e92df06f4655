// The update commands as a page of the real executable reaches them: through its router, over the
// loopback test endpoint, in a build configured without a release feed.

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "pellix_testing/endpoint_client.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/shell_process.hpp"

namespace {

using namespace std::chrono_literals;

// One request and its exact answer. `arguments` is JSON text, and `body` is compared character for
// character, so key order and spacing count.
struct Call {
    const char* command;
    const char* arguments;
    int status;
    const char* body;
};

TEST(UpdateCommandsProcess, APageReachesEveryUpdateCommandOfABuildWithoutAFeed)
{
    auto display = pellix_testing::PrivateDisplay::start();
    ASSERT_TRUE(display.has_value()) << display.error();
    pellix_testing::ScratchFolder root;
    // The same path goes to the executable as an option and to the client, which waits up to 40
    // seconds for the endpoint described there.
    const std::filesystem::path info = root.path() / "endpoint.json";
    auto process = pellix_testing::ShellProcess::start(
        root.path(), {display->name(), {}, {}, {"--test-endpoint=" + info.string()}});
    ASSERT_TRUE(process.has_value()) << process.error();
    auto endpoint = pellix_testing::EndpointClient::wait_for(info, 40s);
    ASSERT_TRUE(endpoint.has_value()) << endpoint.error() << "\n" << process->log();

    // Both kinds of refusal are 400: a missing argument answers with a JSON string, a command that
    // fails with an object holding a message. The order matters too, as the closing update_status
    // shows that the calls before it left the state disabled.
    const Call calls[] = {
        {"update_status", "{}", 200, R"({"state":"disabled"})"},
        {"check_for_updates", R"({"install":false})", 200, R"({"state":"disabled"})"},
        {"check_for_updates", "{}", 400,
            R"("invalid args `install` for command `check_for_updates`: command check_for_updates missing required key install")"},
        {"install_update", "{}", 200, R"({"state":"disabled"})"},
        {"restart_to_update", "{}", 400, R"({"message":"No update is waiting to be installed."})"},
        {"update_status", "{}", 200, R"({"state":"disabled"})"},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(std::string(call.command) + " " + call.arguments);
        auto answer = endpoint->invoke(call.command, call.arguments);
        // Fails only if no answer came; a 400 is an answer and is checked below.
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ(answer->status, call.status);
        EXPECT_EQ(answer->body, call.body);
    }
    // No call may have brought the process down, and it must then end with exit code 0 when asked
    // to terminate.
    EXPECT_TRUE(process->running()) << process->log();
    EXPECT_EQ(process->terminate(), std::optional(0));
}

} // namespace
