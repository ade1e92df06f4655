#include "pellix_capture/pipeline/capture_pipeline.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "pellix_core/log/log.hpp"
#include "pellix_core/result.hpp"
#include "pipeline/sample_time.hpp"

namespace pellix_capture::pipeline {
namespace {

// The clock subtracts two host times and an offset; 128 bits keep any 64-bit inputs exact.
__extension__ using Wide = __int128;

constexpr Wide nanoseconds_per_millisecond = 1'000'000;

} // namespace

CapturePipeline::CapturePipeline(
    std::unique_ptr<SampleWriter> screen_writer, std::unique_ptr<SampleWriter> camera_writer)
    : m_screen_writer(std::move(screen_writer))
    , m_camera_writer(std::move(camera_writer))
{
}

CapturePipeline::~CapturePipeline() = default;

void CapturePipeline::handle_sample(TrackKind kind, const pellix_sample& sample)
{
    std::optional<std::int64_t> time = sample_time_ns(sample);
    if (!time)
        return;
    std::lock_guard guard(m_state_mutex);
    if (!m_intake || !m_screen_writer || inside_pause(*time))
        return;
    std::int64_t offset = offset_of(*time);
    if (!m_session_start) {
        std::int64_t start = *time - offset;
        pellix_core::Result<void> started = m_screen_writer->start(start);
        if (!started) {
            // Nothing of this recording can be written any more; the recorder reports the text
            // when it stops, so nothing is logged here.
            m_intake = false;
            m_stored_error = started.error().message();
            return;
        }
        m_session_start = start;
    }
    m_screen_writer->append(kind, sample, offset);
}

void CapturePipeline::handle_camera_sample(const pellix_sample& sample)
{
    std::optional<std::int64_t> time = sample_time_ns(sample);
    if (!time)
        return;
    // Declared before the guard so that a camera writer that failed to start is released after
    // the lock, without holding up the screen samples.
    std::unique_ptr<SampleWriter> failed_writer;
    std::lock_guard guard(m_state_mutex);
    // The camera movie shares the screen movie's timeline, which exists only from the first
    // accepted screen-writer sample on.
    if (!m_intake || !m_session_start || !m_camera_writer || inside_pause(*time))
        return;
    std::int64_t offset = offset_of(*time);
    if (!m_camera_started) {
        pellix_core::Result<void> started = m_camera_writer->start(*m_session_start);
        if (!started) {
            pellix_core::log::warn(
                log_target, "webcam recording failed to start", {{"err", started.error().display()}});
            failed_writer = std::move(m_camera_writer);
            return;
        }
        m_camera_started = true;
    }
    m_camera_writer->append(TrackKind::Screen, sample, offset);
}

std::optional<std::uint32_t> CapturePipeline::clock_ms(std::int64_t host_ns) const
{
    std::lock_guard guard(m_state_mutex);
    if (!m_session_start || inside_pause(host_ns))
        return std::nullopt;
    // A reading from before the first sample's own time counts as the session start.
    Wide recorded = std::max(Wide{host_ns} - *m_session_start - offset_of(host_ns), Wide{0});
    Wide milliseconds = recorded / nanoseconds_per_millisecond;
    if (milliseconds > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(milliseconds);
}

CapturePipeline::Locked CapturePipeline::lock()
{
    return Locked(*this);
}

void CapturePipeline::set_stream_stop(StreamStopFn stream_stop)
{
    std::lock_guard guard(m_stream_stop_mutex);
    m_stream_stop = std::move(stream_stop);
}

void CapturePipeline::clear_stream_stop()
{
    std::lock_guard guard(m_stream_stop_mutex);
    m_stream_stop = nullptr;
}

void CapturePipeline::notify_stream_stopped(std::string error_text)
{
    std::lock_guard guard(m_stream_stop_mutex);
    if (m_stream_stop)
        m_stream_stop(std::move(error_text));
}

bool CapturePipeline::inside_pause(std::int64_t time) const
{
    if (m_open_pause_start && time >= *m_open_pause_start)
        return true;
    return std::ranges::any_of(
        m_pause_intervals, [time](const PauseInterval& pause) { return pause.start <= time && time < pause.end; });
}

std::int64_t CapturePipeline::offset_of(std::int64_t time) const
{
    std::int64_t offset = 0;
    for (const PauseInterval& pause : m_pause_intervals) {
        if (pause.end <= time)
            offset += pause.end - pause.start;
    }
    return offset;
}

std::int64_t CapturePipeline::total_paused() const
{
    std::int64_t total = 0;
    for (const PauseInterval& pause : m_pause_intervals)
        total += pause.end - pause.start;
    return total;
}

CapturePipeline::Locked::Locked(CapturePipeline& pipeline)
    : m_guard(pipeline.m_state_mutex)
    , m_pipeline(&pipeline)
{
}

void CapturePipeline::Locked::pause(std::int64_t host_ns)
{
    if (!m_pipeline->m_open_pause_start)
        m_pipeline->m_open_pause_start = host_ns;
}

void CapturePipeline::Locked::resume(std::int64_t host_ns)
{
    std::optional<std::int64_t>& start = m_pipeline->m_open_pause_start;
    if (!start)
        return;
    // A resume reading earlier than the pause's own start closes an empty pause. The pause stays
    // open should the list fail to grow.
    m_pipeline->m_pause_intervals.push_back({*start, std::max(*start, host_ns)});
    start.reset();
}

bool CapturePipeline::Locked::paused() const
{
    return m_pipeline->m_open_pause_start.has_value();
}

void CapturePipeline::Locked::stop_intake()
{
    m_pipeline->m_intake = false;
}

std::optional<std::int64_t> CapturePipeline::Locked::session_start() const
{
    return m_pipeline->m_session_start;
}

std::optional<std::string> CapturePipeline::Locked::stored_error() const
{
    return m_pipeline->m_stored_error;
}

bool CapturePipeline::Locked::camera_started() const
{
    return m_pipeline->m_camera_started;
}

std::optional<std::int64_t> CapturePipeline::Locked::end_time(std::int64_t stop_ns) const
{
    std::optional<std::int64_t> session_start = m_pipeline->m_session_start;
    if (!session_start)
        return std::nullopt;
    // A pause still open at the stop is not recorded time.
    std::int64_t base = m_pipeline->m_open_pause_start.value_or(stop_ns);
    return std::max(base - m_pipeline->total_paused(), *session_start);
}

std::unique_ptr<SampleWriter> CapturePipeline::Locked::take_screen_writer()
{
    return std::move(m_pipeline->m_screen_writer);
}

std::unique_ptr<SampleWriter> CapturePipeline::Locked::take_camera_writer()
{
    return std::move(m_pipeline->m_camera_writer);
}

} // namespace pellix_capture::pipeline
