#include "pellix_capture/telemetry/cursor_sampler.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

#include <pthread.h>
#include <time.h>

#include "pellix_capture/telemetry/telemetry_lines.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "telemetry/cursor_changes.hpp"
#include "telemetry/line_file.hpp"
#include "telemetry/pointer_source.hpp"

namespace pellix_capture::telemetry {

struct detail::CursorSamplerState {
    std::atomic<bool> stop_requested = false;
    // Written by the thread just before it ends; read only after the join.
    bool has_data = false;
    bool joined = false;
};

namespace {

using pellix_core::Result;
using pellix_core::time::host_time_ns;

constexpr std::int64_t period_ns = 8'333'000;
// How often the window's bounds and the cursor kind are asked for, at most.
constexpr std::int64_t refresh_ns = 100'000'000;

struct SamplerWork {
    std::shared_ptr<detail::CursorSamplerState> state;
    LineFile file;
    PointerSource source;
    CursorTarget target;
    std::shared_ptr<const pipeline::CapturePipeline> pipeline;
    CursorKindFn cursor_kind;
};

timespec to_timespec(std::int64_t ns)
{
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Sleeps until `deadline_ns` on the host clock; an interrupted absolute sleep simply sleeps on to
// the same instant, which is the remainder.
void sleep_until(std::int64_t deadline_ns)
{
    const timespec deadline = to_timespec(deadline_ns);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) { }
}

class SamplingLoop {
public:
    explicit SamplingLoop(SamplerWork& work)
        : m_work(work)
    {
    }

    // Whether the file took a line.
    bool run()
    {
        const std::int64_t start = host_time_ns();
        m_area = initial_area();
        m_bounds_time = start;
        m_kind_time = start - refresh_ns;

        std::int64_t deadline = start;
        while (!m_work.state->stop_requested.load(std::memory_order_relaxed)) {
            if (!round(host_time_ns()))
                break;
            const std::int64_t now = host_time_ns();
            flush_lines(now);
            if (idle(now)) {
                // Nothing stays buffered while the pointer may stay still for long.
                flush_lines(std::nullopt);
                // A still pointer costs ten wake-ups a second instead of 120; input ends the wait at
                // once, and the rounds go on from then. The wait has read the input events, so it
                // starts the 100 ms of regular rounds itself: else every event of a moving pointer
                // would end a wait of its own, one round and one write each, however fast they come.
                const bool input = m_work.source.wait_for_input(next_refresh(now));
                deadline = host_time_ns();
                if (input) {
                    m_input_pending = true;
                    m_input_time = deadline;
                }
                continue;
            }
            m_work.source.prefetch(host_time_ns());
            deadline += period_ns;
            // After a stall (a stopped process, a slow server) the missed rounds are not made up.
            if (deadline < now)
                deadline = now + period_ns;
            sleep_until(deadline);
        }
        if (auto closed = m_work.file.close(); !closed)
            pellix_core::log::warn(log_target, "could not finish cursor data", {{"err", closed.error().display()}});
        return m_work.file.wrote_any();
    }

private:
    Area initial_area()
    {
        if (const auto* rect = std::get_if<CursorRect>(&m_work.target))
            return Area{rect->left, rect->top, rect->width, rect->height};
        return window_area().value_or(Area{});
    }

    // None when the window is not there (any more), or the connection broke.
    std::optional<Area> window_area()
    {
        auto bounds = m_work.source.window_bounds(std::get<CursorWindow>(m_work.target).window_id);
        if (!bounds) {
            m_connection_error = bounds.error().display();
            return std::nullopt;
        }
        return *bounds;
    }

    // False once the X connection is gone: nothing can be sampled any more.
    bool round(std::int64_t now)
    {
        // Read every round, paused or not, so that unread events never pile up at the server.
        if (m_work.source.input_seen()) {
            m_input_pending = true;
            m_input_time = now;
        }
        if (std::holds_alternative<CursorWindow>(m_work.target) && now - m_bounds_time >= refresh_ns) {
            if (auto bounds = window_area(); bounds && *bounds != m_area) {
                m_area = *bounds;
                // The same pointer position is another fraction of the moved window.
                m_input_pending = true;
            }
            m_bounds_time = now;
        }
        if (m_connection_error)
            return lost_connection();

        if (!m_area.has_room() || !m_work.pipeline->clock_ms(now) || !pointer_due(now)) {
            // An answer left unread would keep the events behind it unread too.
            m_work.source.drop_prefetched();
            return true;
        }
        auto pointer = timed_pointer();
        if (!pointer) {
            m_connection_error = pointer.error().display();
            return lost_connection();
        }
        if (!*pointer)
            return true;
        auto [state, time] = **pointer;
        m_pointer_time = now;
        m_input_pending = false;
        if (now - m_kind_time >= refresh_ns) {
            m_changes.observe_kind(m_work.cursor_kind ? m_work.cursor_kind() : -1);
            m_kind_time = now;
        }
        const double x = (state.x - m_area.left) / m_area.width;
        const double y = (state.y - m_area.top) / m_area.height;
        // Only an absurd area (a width of 1e-320, say) gives these, and JSON has no form for them.
        if (!std::isfinite(x) || !std::isfinite(y))
            return true;
        if (auto line = m_changes.line_for(time, x, y, state.button))
            write(*line, now);
        return true;
    }

    // The pointer with the recording time at which it was asked for. A prefetched answer asked for
    // before the session started or a pause ended has no time: it is asked for again then. None
    // when even that has no time.
    Result<std::optional<std::pair<PointerState, std::uint32_t>>> timed_pointer()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            PointerState state = PELLIX_TRY(m_work.source.pointer());
            if (auto time = m_work.pipeline->clock_ms(state.asked_at))
                return std::optional(std::pair(state, *time));
        }
        return std::nullopt;
    }

    // Without input for a while, nothing can change but what is looked at every 100 ms anyway.
    // Until the pointer was first asked for (before the session starts, say) every round counts,
    // so that the first line comes at the first round with a time.
    bool idle(std::int64_t now) const
    {
        return m_work.source.watches_input() && m_pointer_time && !m_input_pending && now - m_input_time >= refresh_ns;
    }

    // When the next look at the window, the kind or the pointer is due. One already overdue was
    // left undone for want of a time or an area (paused, a window gone): it waits 100 ms more.
    std::int64_t next_refresh(std::int64_t now) const
    {
        const std::int64_t due = earliest_refresh();
        return due > now ? due : now + refresh_ns;
    }

    std::int64_t earliest_refresh() const
    {
        std::int64_t earliest = m_kind_time;
        if (m_pointer_time)
            earliest = std::min(earliest, *m_pointer_time);
        if (std::holds_alternative<CursorWindow>(m_work.target))
            earliest = std::min(earliest, m_bounds_time);
        return earliest + refresh_ns;
    }

    // A round trip to the server costs more than the rest of a round together, so the pointer is
    // asked for only when the server reported input since the last answer, or in the 100 ms after
    // input (then prefetched every round). Warps by other programs come without input events: the
    // pointer is asked for every 100 ms anyway.
    bool pointer_due(std::int64_t now) const
    {
        // A prefetched answer is the cheapest news there is, and reading it brings the events.
        return m_work.source.has_prefetched() || m_input_pending || !m_pointer_time ||
            now - *m_pointer_time >= refresh_ns || now - m_kind_time >= refresh_ns;
    }

    void write(const CursorEvent& event, std::int64_t now)
    {
        if (!m_work.file.has_pending())
            m_pending_since = now;
        report(m_work.file.append(cursor_line(event)));
    }

    // Flushes lines buffered for 100 ms, or all of them when `now` is none.
    void flush_lines(std::optional<std::int64_t> now)
    {
        if (!m_work.file.has_pending() || (now && *now - m_pending_since < refresh_ns))
            return;
        report(m_work.file.flush());
    }

    // Lines keep being tried, but a full disk is reported once, not ten times a second.
    void report(const Result<void>& written)
    {
        if (written || m_write_failed)
            return;
        pellix_core::log::warn(log_target, "could not write cursor data", {{"err", written.error().display()}});
        m_write_failed = true;
    }

    bool lost_connection()
    {
        pellix_core::log::warn(log_target, "cursor sampling stopped", {{"err", *m_connection_error}});
        return false;
    }

    SamplerWork& m_work;
    CursorChanges m_changes;
    Area m_area;
    std::int64_t m_bounds_time = 0;
    std::int64_t m_kind_time = 0;
    // When the pointer was last asked for; none before the first time.
    std::optional<std::int64_t> m_pointer_time;
    bool m_input_pending = false;
    // When input was last reported.
    std::int64_t m_input_time = 0;
    std::optional<std::string> m_connection_error;
    // When the oldest buffered line was added.
    std::int64_t m_pending_since = 0;
    bool m_write_failed = false;
};

void sample_cursor_loop(SamplerWork work)
{
    pthread_setname_np(pthread_self(), "pellix-cursor");
    bool has_data = false;
    try {
        has_data = SamplingLoop(work).run();
    } catch (const std::exception& error) {
        pellix_core::log::error(log_target, "cursor sampling failed", {{"err", error.what()}});
    }
    work.state->has_data = has_data;
}

} // namespace

CursorSampler::CursorSampler(std::shared_ptr<detail::CursorSamplerState> state, std::thread thread)
    : m_state(std::move(state))
    , m_thread(std::move(thread))
{
}

CursorSampler::~CursorSampler()
{
    if (m_state)
        stop();
}

bool CursorSampler::stop()
{
    if (!m_state->joined) {
        m_state->stop_requested = true;
        m_thread.join();
        m_state->joined = true;
    }
    return m_state->has_data;
}

Result<CursorSampler> start_cursor_sampler(const std::filesystem::path& path, const CursorTarget& target,
    std::shared_ptr<const pipeline::CapturePipeline> pipeline, CursorKindFn cursor_kind)
{
    PointerSource source = PELLIX_TRY(PointerSource::open());
    LineFile file = PELLIX_TRY(LineFile::create(path));
    auto state = std::make_shared<detail::CursorSamplerState>();
    SamplerWork work{state, std::move(file), std::move(source), target, std::move(pipeline), std::move(cursor_kind)};
    try {
        std::thread thread(sample_cursor_loop, std::move(work));
        return CursorSampler(std::move(state), std::move(thread));
    } catch (const std::system_error& error) {
        return std::unexpected(pellix_core::IoError(error.code()));
    }
}

} // namespace pellix_capture::telemetry
