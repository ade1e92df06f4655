#include "service/transcription_worker.hpp"

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

#include "pellix_core/log/log.hpp"

namespace pellix_transcribe::service {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
namespace app_event = pellix_core::events::app_event;

// What a step throws becomes its failure, so that one broken job never ends the worker. Only
// standard exceptions are caught (the libraries and the language throw nothing else): a thread
// being ended (pthread_exit, cancellation) unwinds as an exception of another kind, and that one
// must go on to end the thread.
template <class Step>
auto contained(Step&& step) -> decltype(step())
{
    try {
        return step();
    } catch (const std::exception& error) {
        return std::unexpected(CoreError::platform(error.what()));
    }
}

// Publishes the "worker stopped" failure of the job in hand unless it reached its outcome: only
// the end of the thread leaves one unsettled.
class UnsettledJob {
public:
    UnsettledJob(TranscriptionWorker& worker, const TranscriptionJob& job)
        : m_worker(worker)
        , m_job(job)
    {
    }
    UnsettledJob(const UnsettledJob&) = delete;
    UnsettledJob& operator=(const UnsettledJob&) = delete;
    ~UnsettledJob()
    {
        if (!m_settled)
            m_worker.report_stopped(m_job);
    }

    void settle() { m_settled = true; }

private:
    TranscriptionWorker& m_worker;
    const TranscriptionJob& m_job;
    bool m_settled = false;
};

} // namespace

std::size_t RecordingIdHash::operator()(const RecordingId& id) const
{
    // The ids are random: any eight of their bytes spread well.
    std::size_t hash = 0;
    for (std::size_t index = 0; index < sizeof(std::size_t); ++index)
        hash = (hash << 8) | id.uuid().bytes()[index];
    return hash;
}

TranscriptionWorker::TranscriptionWorker(std::shared_ptr<pellix_storage::library::Library> library,
    pellix_core::events::EventSender events, pellix_macos_bridge::ffi::BridgeApi api)
    : m_library(std::move(library))
    , m_events(std::move(events))
    , m_api(api)
{
}

bool TranscriptionWorker::mark_busy(const RecordingId& id)
{
    const std::lock_guard lock(m_busy_mutex);
    return m_busy.insert(id).second;
}

void TranscriptionWorker::clear_busy(const RecordingId& id)
{
    const std::lock_guard lock(m_busy_mutex);
    m_busy.erase(id);
}

bool TranscriptionWorker::is_busy(const RecordingId& id) const
{
    const std::lock_guard lock(m_busy_mutex);
    return m_busy.contains(id);
}

void TranscriptionWorker::run_job(const TranscriptionJob& job)
{
    std::visit(
        [this](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, transcription_job::Transcribe>)
                run_transcription(kind);
            else
                run_translation(kind);
        },
        job);
}

void TranscriptionWorker::report_stopped(const TranscriptionJob& job) noexcept
{
    const CoreError stopped = CoreError::platform(std::string(worker_stopped_message));
    if (const auto* transcribe = std::get_if<transcription_job::Transcribe>(&job)) {
        clear_busy(transcribe->id);
        report_transcription_failure(transcribe->id, stopped);
        return;
    }
    report_translation_failure(std::get<transcription_job::Translate>(job), stopped);
}

void TranscriptionWorker::run_transcription(const transcription_job::Transcribe& job)
{
    const TranscriptionJob as_job = job;
    UnsettledJob unsettled(*this, as_job);
    const Result<void> transcribed = contained([&] { return transcribe_audio(job.id, job.locale); });
    unsettled.settle();
    // The mark goes first, so that whoever sees the outcome may queue the recording again.
    clear_busy(job.id);
    if (!transcribed) {
        report_transcription_failure(job.id, transcribed.error());
        return;
    }
    publish(app_event::TranscriptionFinished{job.id});
    for (const std::string& language : job.targets)
        run_translation(transcription_job::Translate{job.id, language});
}

void TranscriptionWorker::run_translation(const transcription_job::Translate& job)
{
    const TranscriptionJob as_job = job;
    UnsettledJob unsettled(*this, as_job);
    const Result<TranslationOutcome> translated = contained([&] { return translate_captions(job.id, job.language); });
    unsettled.settle();
    if (!translated) {
        report_translation_failure(job, translated.error());
        return;
    }
    if (*translated == TranslationOutcome::Written)
        publish(app_event::TranslationFinished{job.id, job.language});
}

void TranscriptionWorker::report_transcription_failure(const RecordingId& id, const CoreError& error) const
{
    pellix_core::log::warn(log_target, "transcription failed", {{"id", id.to_string()}, {"err", error.display()}});
    publish(app_event::TranscriptionFailed{id, error.display()});
}

void TranscriptionWorker::report_translation_failure(const transcription_job::Translate& job, const CoreError& error) const
{
    pellix_core::log::warn(log_target, "translation failed",
        {{"id", job.id.to_string()}, {"language", job.language}, {"err", error.display()}});
    publish(app_event::TranslationFailed{job.id, job.language, error.display()});
}

void TranscriptionWorker::publish(pellix_core::events::AppEvent event) const
{
    m_events.publish(std::move(event));
}

} // namespace pellix_transcribe::service
