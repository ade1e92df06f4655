#pragma once

// What the recording flow needs of the application: the services it drives, where recordings go
// by default, the call being recorded and the main window. The shell owns one for the life of the
// process; the flow's threads share it by reference.
//
// Threads: every member may be used from any thread. The window operations are posted to the
// thread that owns the windows and never waited for: the begin thread calls them while it holds
// "recorder lock", which that thread may be waiting for (a status query of the menu-bar item).

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "flow/window_operations.hpp"
#include "pellix_capture/recorder/recorder.hpp"
#include "pellix_core/events/event_bus.hpp"
#include "pellix_macos_bridge/ffi.hpp"
#include "pellix_storage/settings/settings_store.hpp"

namespace pellix_desktop_lib::flow {


// The bundle identifier of the call app being recorded, if any, behind "call lock". The lock is
// held only to copy the text in or out, so no holder can leave it half written.
class CurrentCall {
public:
    void set(std::optional<std::string> bundle_id);
    std::optional<std::string> get() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_bundle_id; // guarded by m_mutex
};

// None of the pointers may be null.
struct AppHandle {
    std::shared_ptr<pellix_storage::settings::SettingsStore> settings;
    std::shared_ptr<pellix_capture::recorder::Recorder> recorder;
    pellix_core::events::EventSender events;
    // Used when the settings name no recordings folder.
    std::filesystem::path default_recordings_dir;
    CurrentCall current_call;
    pellix_macos_bridge::ffi::BridgeApi bridge;
    std::shared_ptr<WindowOperations> windows;
};

} // namespace pellix_desktop_lib::flow
