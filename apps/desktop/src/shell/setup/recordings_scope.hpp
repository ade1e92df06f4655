#pragma once

// Keeps the recordings folder in effect readable by the pages: the folder the settings name at
// start, and each one they name later, so that thumbnails of a newly chosen folder load without a
// restart. Folders allowed before stay allowed (the scope only grows).
//
// `allowed` is the folder allowed already; events published after `receiver` subscribed count.
//
// Threads: a thread of its own ("pellix-scope") follows the event bus and, on SettingsChanged or
// after losing events, reads the settings again. Destroying the follower stops the thread.

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "bridge/asset_scope.hpp"
#include "pellix_core/events/event_bus.hpp"
#include "pellix_storage/settings/settings_store.hpp"

namespace pellix_desktop_lib::shell::setup {

// Allows `folder` as a recordings root of `scope`; a failure is logged as "could not allow the
// recordings folder for thumbnails".
void allow_recordings_folder(bridge::AssetScope& scope, const std::filesystem::path& folder);

class RecordingsScopeFollower {
public:
    RecordingsScopeFollower(std::shared_ptr<bridge::AssetScope> scope,
        std::shared_ptr<pellix_storage::settings::SettingsStore> settings, std::filesystem::path default_dir,
        std::filesystem::path allowed, pellix_core::events::EventReceiver receiver);
    ~RecordingsScopeFollower();
    RecordingsScopeFollower(const RecordingsScopeFollower&) = delete;
    RecordingsScopeFollower& operator=(const RecordingsScopeFollower&) = delete;

private:
    void run(std::filesystem::path allowed, pellix_core::events::EventReceiver receiver);

    std::shared_ptr<bridge::AssetScope> m_scope;
    std::shared_ptr<pellix_storage::settings::SettingsStore> m_settings;
    std::filesystem::path m_default_dir;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace pellix_desktop_lib::shell::setup
