#pragma once

// Steps that the recordings of the shared test X server share: the display to record, a tool run
// against that server, the capture rate saved in the settings, and the bundle of the recording
// that runs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "flow/test_app.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_testing/run_program.hpp"

namespace pellix_desktop_lib::flow::testing {

inline std::uint32_t first_display_id()
{
    auto content = pellix_capture::targets::list_shareable_content(pellix_capture::targets::DesktopWindows::Exclude);
    if (!content || content->displays.empty()) {
        ADD_FAILURE() << "no display listed" << (content ? "" : ": " + content.error().display());
        return 0;
    }
    return content->displays.front().id;
}

inline void run_tool(const std::vector<std::string>& arguments)
{
    auto ran = pellix_testing::run_program(arguments);
    ASSERT_EQ(ran.exit_code, 0) << arguments.front() << ": " << ran.errors;
}

inline void use_capture_fps(TestApp& test, std::uint32_t fps)
{
    auto settings = test.app.settings->get();
    settings.capture.fps = fps;
    settings.recordings_dir = test.app.default_recordings_dir;
    auto saved = test.app.settings->save(settings);
    ASSERT_TRUE(saved) << saved.error().display();
}

// The one bundle of the recording that runs, its id from the recorder.
inline std::pair<pellix_core::domain::recording::RecordingId, std::filesystem::path> running_bundle(TestApp& test)
{
    const pellix_core::domain::capture::RecorderStatus status = test.app.recorder->status();
    EXPECT_EQ(status.state, pellix_core::domain::capture::RecorderState::Recording);
    auto bundles = test.bundles();
    EXPECT_EQ(bundles.size(), 1u);
    if (!status.recording_id || bundles.size() != 1)
        return {};
    return {*status.recording_id, bundles.front()};
}

} // namespace pellix_desktop_lib::flow::testing
