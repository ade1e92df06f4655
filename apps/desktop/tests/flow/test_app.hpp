/*
 * Builds an application handle whose parts share one scratch folder, one library and one event
 * channel. A test drives the flow through `app` and reads what came of it from `windows`,
 * `library` and `published()`. Window requests may come from a stop thread while the test reads
 * them, so their list is guarded by a mutex. The members depend on each other in the order they
 * are declared, and that order must be kept.
 */
#pragma once

// An application handle for the flow's tests: the real recorder, library, settings file and event
// bus in a scratch folder, the linked media module, and main-window operations that only note
// what was asked of them.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "flow/app_handle.hpp"
#include "pellix_capture/recorder/recorder_services.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::flow::testing {

class NotedWindows final : public WindowOperations {
public:
    void hide_main_window() override { note("hide"); }
    void show_main_window() override { note("show"); }

    // Returns a copy, so the caller can walk it without the lock while other threads go on adding.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void note(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Shared ownership lets the recorder's catalog and the test use the same open library, so a saved
// recording shows up in the test's own listing.
inline std::shared_ptr<pellix_storage::library::Library> open_library(const std::filesystem::path& data_dir)
{
    auto opened = pellix_storage::library::Library::open(data_dir);
    EXPECT_TRUE(opened) << opened.error().display();
    return std::make_shared<pellix_storage::library::Library>(std::move(*opened));
}

// `root` comes first because the library and the settings are loaded from its path, and it is
// destroyed last, after everything that uses the folder.
struct TestApp {
    pellix_testing::ScratchFolder root;
    std::shared_ptr<pellix_storage::library::Library> library = open_library(root.path());
    std::shared_ptr<NotedWindows> windows = std::make_shared<NotedWindows>();
    pellix_core::events::EventSender events = pellix_core::events::EventSender::create();
    // Subscribed before `app` is built, so events published from the recorder's creation onwards
    // can be received.
    pellix_core::events::EventReceiver receiver = events.subscribe();
    AppHandle app{
        .settings = std::make_shared<pellix_storage::settings::SettingsStore>(
            pellix_storage::settings::SettingsStore::load(root.path())),
        .recorder = pellix_capture::recorder::Recorder::create(
            {std::make_shared<pellix_capture::recorder::SystemClock>(),
                std::make_shared<pellix_capture::recorder::LibraryCatalog>(library),
                std::make_shared<pellix_capture::recorder::MovieThumbnails>()},
            events),
        .events = events,
        .default_recordings_dir = root / "Videos" / "Pellix",
        .current_call = {},
        .bridge = pellix_macos_bridge::ffi::BridgeApi::linked(),
        .windows = windows,
    };

    // Everything published since the last call.
    std::vector<pellix_core::events::AppEvent> published()
    {
        std::vector<pellix_core::events::AppEvent> seen;
        for (;;) {
            auto received = receiver.try_receive();
            // Any answer other than an event ends the loop, so with nothing waiting the call
            // returns an empty list.
            const auto* event = std::get_if<pellix_core::events::AppEvent>(&received);
            if (!event)
                return seen;
            seen.push_back(*event);
        }
    }

    std::vector<std::filesystem::path> bundles() const
    {
        std::vector<std::filesystem::path> found;
        // A recordings folder that does not exist yet sets this code instead of throwing, and the
        // result is an empty list. The entries come in no particular order.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(app.default_recordings_dir, ignored))
            found.push_back(entry.path());
        return found;
    }
};

} // namespace pellix_desktop_lib::flow::testing
