#pragma once

// The export service: recordings rendered into movies and GIFs by the media module, one at a time
// in the order they were asked for, on a worker thread of its own ("pellix-exporter"), so the
// module's long blocking export never holds up a caller.
//
// Callers only queue an export and get their answer (queued or refused) at once; what happens
// next arrives as events: ExportProgress 0 when the export begins, then at most one ExportProgress
// per whole percent, then ExportFinished with the written file or ExportFailed with the error's
// display text. The recording counts as `current` from before the first event until after the
// last. Files: the video in the exports folder under the first free name, which is reserved
// (created empty) before the module writes it; SubRip files of every caption track beside it when
// asked. A failed or cancelled export leaves nothing in the folder.
//
// Threads: any member may be called from any thread. The queue ("jobs lock"), `current` ("busy
// lock") and each export's progress count ("progress lock") are each locked for one operation,
// never together and never across a call into the module, a file operation or an event. Handles
// are copies of one service; when the last one goes, the worker finishes the exports already
// queued and ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/export.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/events/event_bus.hpp"
#include "pellix_core/result.hpp"

// Declared, not included: the bridge client's headers bring the module's C header, whose function
// `pellix_export` this component's namespace would clash with.
namespace pellix_macos_bridge::ffi {
struct BridgeApi;
}
namespace pellix_render::service {
class RenderService;
}
namespace pellix_storage::library {
class Library;
}

namespace pellix_export::service {

using pellix_core::domain::recording::RecordingId;

// The worker thread's full name; Linux shows its first 15 characters.
inline constexpr std::string_view exporter_thread_name = "pellix-exporter";

// Takes each event of the service as it is published, on the thread that makes it (the worker's,
// or the module's during a progress report), with no lock of the service held.
using EventPublisher = std::function<void(pellix_core::events::AppEvent)>;

struct ExportRequest {
    // Made with its parents when missing.
    std::filesystem::path exports_dir;
    pellix_core::domain::exporting::ExportSettings settings;
    // The editor document's start values for a recording that has none.
    pellix_core::domain::editor::ProjectDefaults defaults;
    RecordingId id;
};

class ExportService {
public:
    // Starts the worker thread with an empty queue. Before it takes the first export, it removes
    // the hidden partial files that a killed export left in `exports_dir` (see
    // sweep_partial_exports). Platform "failed to start the export thread" when the system refuses
    // a thread.
    [[nodiscard]] static pellix_core::Result<ExportService> start(
        std::shared_ptr<pellix_storage::library::Library> library,
        std::shared_ptr<pellix_render::service::RenderService> renderer, pellix_core::events::EventSender events,
        const pellix_macos_bridge::ffi::BridgeApi& api, const std::filesystem::path& exports_dir);
    // As above, with the events handed to `publish` in place of a bus, for a caller that must see
    // each one at the moment it is published.
    [[nodiscard]] static pellix_core::Result<ExportService> start(
        std::shared_ptr<pellix_storage::library::Library> library,
        std::shared_ptr<pellix_render::service::RenderService> renderer, EventPublisher publish,
        const pellix_macos_bridge::ffi::BridgeApi& api, const std::filesystem::path& exports_dir);

    // Queues the export and returns. InvalidInput "frame rate must be 24, 25, 30, 50 or 60" for
    // any other rate, nothing queued; the other settings are taken as they are. Platform "export
    // worker stopped" once the worker thread has ended. A recording already queued or exporting
    // is exported again.
    [[nodiscard]] pellix_core::Result<void> export_recording(ExportRequest request) const;

    // Stops the running export at the module's next progress report, also when that report is
    // still to come because the export is gathering its data. A cancel while nothing runs is
    // forgotten when the next export begins; queued exports are not touched.
    void cancel() const;

    // The recording being exported, if any.
    std::optional<RecordingId> current() const;

private:
    struct Handle;

    explicit ExportService(std::shared_ptr<Handle> handle);

    std::shared_ptr<Handle> m_handle;
};

// Removes the files ".<name>.partial-XXXXXX" that the module writes before renaming them over the
// output, when a killed export left them in `exports_dir`. Only regular files of that form go;
// a missing folder is no fault.
void sweep_partial_exports(const std::filesystem::path& exports_dir);

} // namespace pellix_export::service
