#pragma once

// Tests that talk to the private X server or audio server of scripts/test.sh fail, never skip,
// when the server is not there: a skipped test would pass a build that cannot capture.

#include <cstdlib>

#include <gtest/gtest.h>

namespace pellix_testing {

// A display and an audio server that do not exist, for the "facility missing" cases.
inline constexpr const char* absent_display = ":65123";
inline constexpr const char* absent_audio_server = "unix:/nonexistent/pellix-test/native";

inline void require_display()
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr)
        << "DISPLAY is not set: run the tests through scripts/test.sh or scripts/with-test-services.sh, "
           "which start a private X server";
}

inline void require_audio_server()
{
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
        << "PULSE_SERVER is not set: run the tests through scripts/test.sh or scripts/with-test-services.sh, "
           "which start a private audio server";
}

} // namespace pellix_testing
