#pragma once

// What the service's handle and its worker thread share: the library, the render service, where
// the events go, the media module, the recording being exported and the cancel flag. The exports
// themselves run only on the worker thread.

// The module's header first; see there.
#include "pellix_macos_bridge/module_header.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/events/app_event.hpp"
#include "pellix_core/result.hpp"
#include "pellix_export/service/export_service.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_export::service {

inline constexpr std::string_view log_target = "pellix_export::service";

inline constexpr std::string_view worker_stopped_message = "export worker stopped";

class ExportWorker {
public:
    ExportWorker(std::shared_ptr<pellix_storage::library::Library> library,
        std::shared_ptr<pellix_render::service::RenderService> renderer, EventPublisher publish,
        pellix_macos_bridge::ffi::BridgeApi api);

    // Runs the export to its end and publishes its outcome; what it throws is its failure.
    void run(const ExportRequest& request);

    void cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    std::optional<RecordingId> current() const;

    // Everything the module needs gathered, the module run and the caption files written; the
    // written file's path.
    [[nodiscard]] pellix_core::Result<std::string> run_export_job(const ExportRequest& request);

private:
    void set_current(std::optional<RecordingId> id);
    void publish(pellix_core::events::AppEvent event) const;

    std::shared_ptr<pellix_storage::library::Library> m_library;
    std::shared_ptr<pellix_render::service::RenderService> m_renderer;
    EventPublisher m_publish;
    pellix_macos_bridge::ffi::BridgeApi m_api;

    // The "busy lock"; held to read or write `m_current` only.
    mutable std::mutex m_busy_mutex;
    std::optional<RecordingId> m_current;
    // Set by cancel, cleared as each export begins, read by its progress reports.
    std::atomic<bool> m_cancel{false};
};

} // namespace pellix_export::service
