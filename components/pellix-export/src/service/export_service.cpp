/*
 * Runs exports one at a time on a detached background thread fed by a queue. Starting the service
 * creates a worker and a channel, which the thread and the service handle share. New requests go
 * through the channel, while cancel() and current() reach the worker directly and so don't wait
 * behind queued exports. When the last handle copy goes, the sending end closes, and the thread
 * works off what is queued before it ends.
 */
#include "pellix_export/service/export_service.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "service/export_channel.hpp"
#include "service/export_worker.hpp"

namespace pellix_export::service {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// The error text in export_recording() spells out these rates, so both have to change together.
constexpr std::array<std::uint32_t, 5> export_frame_rates = {24, 25, 30, 50, 60};

// However the worker's loop ends, nothing more is taken from the queue.
class ReceivingEnd {
public:
    explicit ReceivingEnd(ExportChannel& channel)
        : m_channel(channel)
    {
    }
    ReceivingEnd(const ReceivingEnd&) = delete;
    ReceivingEnd& operator=(const ReceivingEnd&) = delete;
    ~ReceivingEnd() { m_channel.close_receiving(); }

private:
    ExportChannel& m_channel;
};

// The shared pointers are taken by value because the detached thread can outlive each service
// handle.
void exporter_loop(std::shared_ptr<ExportWorker> worker, std::shared_ptr<ExportChannel> channel,
    std::filesystem::path exports_dir)
{
    // Linux limits thread names to 15 characters plus the terminator and rejects longer ones; the
    // copy also supplies that terminator.
    const std::string short_name(exporter_thread_name.substr(0, 15));
    pthread_setname_np(pthread_self(), short_name.c_str());
    // Declared after the parameters' lifetime begins, so it is destroyed while the channel it
    // refers to still exists.
    const ReceivingEnd receiving(*channel);
    // Done before the first receive(), so it can't remove a partial file of an export this thread
    // has begun.
    sweep_partial_exports(exports_dir);
    while (std::optional<ExportRequest> request = channel->receive())
        worker->run(*request);
}

} // namespace

// One per service, shared by the copies of its handle: the last copy to go closes the queue.
struct ExportService::Handle {
    Handle(std::shared_ptr<ExportWorker> worker_state, std::shared_ptr<ExportChannel> channel)
        : worker(std::move(worker_state))
        , jobs(std::move(channel))
    {
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { jobs->close_sending(); }

    std::shared_ptr<ExportWorker> worker;
    std::shared_ptr<ExportChannel> jobs;
};

ExportService::ExportService(std::shared_ptr<Handle> handle)
    : m_handle(std::move(handle))
{
}

Result<ExportService> ExportService::start(std::shared_ptr<pellix_storage::library::Library> library,
    std::shared_ptr<pellix_render::service::RenderService> renderer, pellix_core::events::EventSender events,
    const pellix_macos_bridge::ffi::BridgeApi& api, const std::filesystem::path& exports_dir)
{
    EventPublisher publish = [events = std::move(events)](pellix_core::events::AppEvent event) {
        events.publish(std::move(event));
    };
    return start(std::move(library), std::move(renderer), std::move(publish), api, exports_dir);
}

Result<ExportService> ExportService::start(std::shared_ptr<pellix_storage::library::Library> library,
    std::shared_ptr<pellix_render::service::RenderService> renderer, EventPublisher publish,
    const pellix_macos_bridge::ffi::BridgeApi& api, const std::filesystem::path& exports_dir)
{
    auto worker = std::make_shared<ExportWorker>(std::move(library), std::move(renderer), std::move(publish), api);
    auto channel = std::make_shared<ExportChannel>();
    try {
        // Never joined: the thread ends by itself once the last handle is gone and the queue is empty.
        std::thread(exporter_loop, worker, channel, exports_dir).detach();
    } catch (const std::system_error&) {
        return std::unexpected(CoreError::platform("failed to start the export thread"));
    }
    // The thread already holds its own copies, so these can be moved into the handle.
    return ExportService(std::make_shared<Handle>(std::move(worker), std::move(channel)));
}

// Success means only that the request was queued. How the export went is reported later through
// the published events.
Result<void> ExportService::export_recording(ExportRequest request) const
{
    // Checked before queueing, so the caller gets the error at once and no export events are
    // published for it.
    if (std::ranges::find(export_frame_rates, request.settings.fps) == export_frame_rates.end())
        return std::unexpected(CoreError::invalid_input("frame rate must be 24, 25, 30, 50 or 60"));
    if (!m_handle->jobs->send(std::move(request)))
        return std::unexpected(CoreError::platform(std::string(worker_stopped_message)));
    return {};
}

// The worker clears its cancel flag as each export begins, so a cancel doesn't carry over to
// requests still queued.
void ExportService::cancel() const
{
    m_handle->worker->cancel();
}

// None while the worker is between exports, even if requests are waiting in the queue.
std::optional<RecordingId> ExportService::current() const
{
    return m_handle->worker->current();
}

} // namespace pellix_export::service
