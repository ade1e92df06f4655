#pragma once

// Steps the recording command tests share: the settings a test records with, a request as the
// capture bar sends it, waiting for an event on the bus, and the windows of a role on a display.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/shell_process.hpp"

namespace pellix_desktop_lib::command_testing {

// A light capture rate, the countdown given and the default recordings folder, saved.
inline void record_with(CommandApp& app, std::uint32_t countdown_secs)
{
    auto settings = app.state().settings->get();
    settings.capture.fps = 15;
    settings.capture.countdown_secs = countdown_secs;
    settings.recordings_dir = app.state().default_recordings_dir;
    auto saved = app.state().settings->save(settings);
    ASSERT_TRUE(saved) << saved.error().display();
}

inline std::uint32_t first_display_id()
{
    auto content = pellix_capture::targets::list_shareable_content(pellix_capture::targets::DesktopWindows::Exclude);
    if (!content || content->displays.empty()) {
        ADD_FAILURE() << "no display listed" << (content ? "" : ": " + content.error().display());
        return 0;
    }
    return content->displays.front().id;
}

// The first display, without audio, titled.
inline std::string display_request(std::string_view title)
{
    return fmt::format(R"({{"request":{{"source":{{"type":"display","displayId":{}}},"systemAudio":false,)"
                       R"("microphone":false,"title":"{}"}}}})",
        first_display_id(), title);
}

// The index of the first event at or after `from` that holds `fragment`, the main loop turning
// meanwhile; none after `bound`.
inline std::optional<std::size_t> wait_for_event(CommandApp& app, std::string_view fragment, std::size_t from = 0,
    std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    std::optional<std::size_t> found;
    pellix_testing::pump_gtk_until(
        [&] {
            const auto seen = app.events();
            for (std::size_t index = from; index < seen.size(); ++index) {
                if (seen[index].find(fragment) != std::string::npos) {
                    found = index;
                    return true;
                }
            }
            return false;
        },
        bound, std::chrono::milliseconds(10));
    return found;
}

inline constexpr std::string_view recording_state = R"("type":"recorderChanged","status":{"state":"recording")";
inline constexpr std::string_view saved_event = R"("type":"recordingSaved")";

// The viewable windows of the role once there are `count` of them (or after five seconds, the
// ones there are then), after the window operations posted so far ran.
inline std::vector<pellix_testing::RoleWindow> viewable_windows(
    CommandApp& app, const std::string& display, std::string_view role, std::size_t count)
{
    app.settle_windows();
    std::vector<pellix_testing::RoleWindow> viewable;
    pellix_testing::pump_gtk_until(
        [&] {
            viewable.clear();
            for (const auto& window : pellix_testing::windows_with_role(display, role)) {
                if (window.viewable)
                    viewable.push_back(window);
            }
            return viewable.size() == count;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(20));
    return viewable;
}

} // namespace pellix_desktop_lib::command_testing
