/*
 * Checks connecting to a PulseAudio server and asking it for its defaults, and how failures are
 * worded. The first test needs no server; the second needs the test server with its pellix_null
 * output and pellix_mic input, and feeds each answer into the next query.
 */
#include "pellix_platform/pulse/connection.hpp"

#include <gtest/gtest.h>

#include "pellix_platform/pulse/server_info.hpp"
#include "support/pulse/test_audio.hpp"

namespace pellix_platform::pulse {
namespace {

using namespace std::chrono_literals;
using pellix_core::ErrorKind;

// Evaluated anew for each query, so that every one has five seconds of its own.
auto soon()
{
    return std::chrono::steady_clock::now() + 5s;
}

TEST(PulseConnection, FailsNamingTheCallWhenNoServerListens)
{
    // The variable is put back when the test ends; otherwise later tests would look for the absent
    // server too.
    testing::ScopedEnvironment server("PULSE_SERVER", testing::absent_audio_server);
    const auto connection = Connection::connect("pellix-test", 2s);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().kind(), ErrorKind::Platform);
    // rfind with position 0 matches only at the start, so the message must begin with the failed
    // call.
    EXPECT_EQ(connection.error().message().rfind("pa_context_connect: ", 0), 0u) << connection.error().display();
}

TEST(PulseConnection, ServerNamesItsDefaultsAndTheirMonitor)
{
    testing::require_audio_server();
    auto connection = Connection::connect("pellix-test", 5s);
    ASSERT_TRUE(connection) << connection.error().display();

    const auto info = server_info(**connection, soon());
    ASSERT_TRUE(info) << info.error().display();
    EXPECT_EQ(info->default_sink, "pellix_null");
    EXPECT_EQ(info->default_source, "pellix_mic");

    const auto monitor = monitor_source_of_sink(**connection, info->default_sink, soon());
    ASSERT_TRUE(monitor) << monitor.error().display();
    EXPECT_EQ(*monitor, "pellix_null.monitor");

    const auto missing = monitor_source_of_sink(**connection, "pellix_no_such_sink", soon());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "not found: audio output pellix_no_such_sink");

    // The rule a microphone's sound is placed by depends on this answer.
    EXPECT_EQ(source_is_monitor(**connection, *monitor, soon()), true);
    // Compared with false, not negated: a failed query is falsy as well, as no_input shows below.
    EXPECT_EQ(source_is_monitor(**connection, info->default_source, soon()), false);
    const auto no_input = source_is_monitor(**connection, "pellix_no_such_source", soon());
    ASSERT_FALSE(no_input);
    EXPECT_EQ(no_input.error().display(), "not found: audio input pellix_no_such_source");
}

} // namespace
} // namespace pellix_platform::pulse
