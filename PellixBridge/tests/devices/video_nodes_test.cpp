#include "platform/v4l2/video_nodes.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::platform::v4l2 {
namespace {

// Entries that look like video nodes by name but are no capture devices are left out, instead of
// being listed as cameras that fail later.
TEST(VideoNodes, OnlyCaptureDevicesAreListed)
{
    pellix_testing::ScratchFolder scratch;
    const auto devices = scratch.path() / "dev";
    std::filesystem::create_directories(devices);
    std::ofstream(devices / "video0") << "a plain file answers no V4L2 query";
    std::filesystem::create_symlink("/dev/null", devices / "video1");
    std::filesystem::create_directories(devices / "video2");
    std::ofstream(devices / "videoX") << "not a numbered node";
    std::ofstream(devices / "media0") << "a media controller";

    EXPECT_TRUE(list_video_nodes(devices, scratch.path() / "by-id", scratch.path() / "sys").empty());
}

TEST(VideoNodes, MissingFoldersListNothing)
{
    EXPECT_TRUE(list_video_nodes("/nonexistent/pellix/dev", "/nonexistent/by-id", "/nonexistent/sys").empty());
}

} // namespace
} // namespace pellix_bridge::platform::v4l2
