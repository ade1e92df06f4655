#include "devices/v4l2_source.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::devices {
namespace {

// Only listed nodes reach the camera source, but even a path that is no camera must come back as
// an error naming the system's reason, never as a source or through another demuxer or protocol.
TEST(V4l2Source, WhatIsNoCameraDoesNotOpen)
{
    pellix_testing::ScratchFolder scratch;
    std::ofstream(scratch / "video0") << "not a device";
    struct Case {
        const char* name;
        std::filesystem::path node;
    };
    const Case cases[] = {
        {"a missing node", "/nonexistent/pellix/video0"},
        {"a character device that is no camera", "/dev/null"},
        {"a plain file", scratch / "video0"},
        {"a URL is only a file name here", "http://127.0.0.1:9/camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = open_v4l2_source(c.node);
        ASSERT_FALSE(source);
        EXPECT_EQ(source.error().failure, OpenFailure::Other);
        EXPECT_FALSE(source.error().message.empty());
    }
}

} // namespace
} // namespace pellix_bridge::devices
