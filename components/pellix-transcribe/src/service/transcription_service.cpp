#include "pellix_transcribe/service/transcription_service.hpp"

#include <pthread.h>

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "service/job_channel.hpp"
#include "service/transcription_worker.hpp"

namespace pellix_transcribe::service {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// However the worker's loop ends, nothing more is taken from the queue, and every job still in it
// is reported as dropped so that nobody waits for it.
class ReceivingEnd {
public:
    ReceivingEnd(TranscriptionWorker& worker, JobChannel& channel)
        : m_worker(worker)
        , m_channel(channel)
    {
    }
    ReceivingEnd(const ReceivingEnd&) = delete;
    ReceivingEnd& operator=(const ReceivingEnd&) = delete;
    ~ReceivingEnd()
    {
        for (const TranscriptionJob& job : m_channel.close_receiving())
            m_worker.report_stopped(job);
    }

private:
    TranscriptionWorker& m_worker;
    JobChannel& m_channel;
};

void transcriber_loop(std::shared_ptr<TranscriptionWorker> worker, std::shared_ptr<JobChannel> channel)
{
    // Linux keeps the first 15 characters of a thread's name.
    const std::string short_name(transcriber_thread_name.substr(0, 15));
    pthread_setname_np(pthread_self(), short_name.c_str());
    const ReceivingEnd receiving(*worker, *channel);
    while (std::optional<TranscriptionJob> job = channel->receive())
        worker->run_job(*job);
}

} // namespace

// One per service, shared by the copies of its handle: the last copy to go closes the queue.
struct TranscriptionService::Handle {
    Handle(std::shared_ptr<TranscriptionWorker> worker_state, std::shared_ptr<JobChannel> job_channel)
        : worker(std::move(worker_state))
        , jobs(std::move(job_channel))
    {
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { jobs->close_sending(); }

    std::shared_ptr<TranscriptionWorker> worker;
    std::shared_ptr<JobChannel> jobs;
};

TranscriptionService::TranscriptionService(std::shared_ptr<Handle> handle)
    : m_handle(std::move(handle))
{
}

Result<TranscriptionService> TranscriptionService::start(std::shared_ptr<pellix_storage::library::Library> library,
    pellix_core::events::EventSender events, pellix_macos_bridge::ffi::BridgeApi api)
{
    auto worker = std::make_shared<TranscriptionWorker>(std::move(library), std::move(events), api);
    auto channel = std::make_shared<JobChannel>();
    try {
        // Never joined: the thread ends by itself once the last handle is gone and the queue is empty.
        std::thread(transcriber_loop, worker, channel).detach();
    } catch (const std::system_error&) {
        return std::unexpected(CoreError::platform("failed to start the transcription thread"));
    }
    return TranscriptionService(std::make_shared<Handle>(std::move(worker), std::move(channel)));
}

Result<void> TranscriptionService::transcribe(const RecordingId& id, std::string locale, std::vector<std::string> targets) const
{
    if (!m_handle->worker->mark_busy(id))
        return std::unexpected(CoreError::invalid_input("this recording is already being transcribed"));
    auto submitted = submit(transcription_job::Transcribe{id, std::move(locale), std::move(targets)});
    // A job that will never run must not keep the recording marked for good.
    if (!submitted)
        m_handle->worker->clear_busy(id);
    return submitted;
}

Result<void> TranscriptionService::submit(TranscriptionJob job) const
{
    if (!m_handle->jobs->send(std::move(job)))
        return std::unexpected(CoreError::platform(std::string(worker_stopped_message)));
    return {};
}

bool TranscriptionService::is_transcribing(const RecordingId& id) const
{
    return m_handle->worker->is_busy(id);
}

} // namespace pellix_transcribe::service
