#pragma once

// The one application-wide value: the folders, the storage, the services and the few pieces of
// shell state that outlive a command. The setup builds it once, after recovery, and puts it in
// the shell's managed state, where it stays until the process ends; nothing replaces it or takes
// it apart. It only owns and wires: a handler or service is given the narrow handles it uses.
//
// Threads: the value itself never changes after it is built, so it needs no lock of its own. The
// services guard themselves; the three slots each have their lock ("pending lock", "call lock",
// "recovered lock"), held only to move a value in or out.

// The transcription service first: it fixes how the media module's header is read.
#include "pellix_transcribe/service/transcription_service.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "flow/app_handle.hpp"
#include "pellix_capture/recorder/recorder.hpp"
#include "pellix_core/events/event_bus.hpp"
#include "pellix_export/service/export_service.hpp"
#include "pellix_integrations/service/call_monitor.hpp"
#include "pellix_macos_bridge/ffi.hpp"
#include "pellix_macos_bridge/permissions.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/settings/settings_store.hpp"
#include "state/pending_request.hpp"
#include "state/recovered_titles.hpp"

namespace pellix_desktop_lib::state {

// What the setup hands over; no pointer may be null.
struct AppStateParts {
    std::filesystem::path data_dir;
    std::filesystem::path default_recordings_dir;
    std::shared_ptr<pellix_storage::settings::SettingsStore> settings;
    std::shared_ptr<pellix_storage::library::Library> library;
    std::unique_ptr<pellix_macos_bridge::permissions::PermissionBackend> permissions;
    std::shared_ptr<pellix_capture::recorder::Recorder> recorder;
    pellix_core::events::EventSender events;
    std::shared_ptr<pellix_integrations::service::CallMonitor> call_monitor;
    std::unique_ptr<pellix_integrations::service::CallDetector> call_detector;
    pellix_transcribe::service::TranscriptionService transcriber;
    std::shared_ptr<pellix_render::service::RenderService> renderer;
    pellix_export::service::ExportService exporter;
    // The module the services were made with, and the windows the recording flow moves.
    pellix_macos_bridge::ffi::BridgeApi bridge;
    std::shared_ptr<flow::WindowOperations> windows;
    // Titles of the recordings recovered at this start, in scan order.
    std::vector<std::string> recovered;
};

class AppState {
public:
    explicit AppState(AppStateParts parts);
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Parent of "library.sqlite", "settings.json" and "backgrounds".
    const std::filesystem::path data_dir;
    // Where recordings go while the settings name no folder; not created by the setup.
    const std::filesystem::path default_recordings_dir;
    const std::shared_ptr<pellix_storage::settings::SettingsStore> settings;
    const std::shared_ptr<pellix_storage::library::Library> library;
    const std::unique_ptr<pellix_macos_bridge::permissions::PermissionBackend> permissions;
    const std::shared_ptr<pellix_capture::recorder::Recorder> recorder;
    const pellix_core::events::EventSender events;
    const std::shared_ptr<pellix_integrations::service::CallMonitor> call_monitor;
    const pellix_transcribe::service::TranscriptionService transcriber;
    const std::shared_ptr<pellix_render::service::RenderService> renderer;
    const pellix_export::service::ExportService exporter;

    PendingRequest pending;
    // The flow's view of this state, sharing its handles. Its call slot is the application's
    // `current_call`, so the flow clears the very slot that call recording sets.
    flow::AppHandle flow;

    flow::CurrentCall& current_call() { return flow.current_call; }
    // The recovered titles once; an empty list afterwards.
    std::vector<std::string> take_recovered_recordings() { return m_recovered.take(); }

    // The folder recordings go to now: the settings' folder, else the default one.
    std::filesystem::path recordings_dir() const;

private:
    RecoveredTitles m_recovered;
    // Polls for calls into `call_monitor` until the state goes, which only tests see.
    std::unique_ptr<pellix_integrations::service::CallDetector> m_call_detector;
};

} // namespace pellix_desktop_lib::state
