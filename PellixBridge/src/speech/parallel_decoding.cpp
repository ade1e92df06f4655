/*
 * Runs a pool of decoder threads around one mutex. A submitted piece gets the next number and
 * joins a queue; a decoder takes it, recognises it with the mutex released, and files the result
 * under its number in a map, from which results leave in number order. m_work_ready wakes
 * decoders, while m_progress wakes callers waiting for room in the queue or for the last result.
 * The first failure stops the whole pool.
 */
#include "speech/parallel_decoding.hpp"

#include <algorithm>
#include <exception>

#include <sched.h>

#include "pellix_core/log/log.hpp"

namespace pellix_bridge::speech {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

constexpr std::string_view log_target = "pellix_bridge::speech";
constexpr std::size_t most_decoders = 4;
// Another decoder is worth its loading time only when this much audio waits for one.
constexpr std::size_t waiting_samples_for_another = 10 * speech_sample_rate;

} // namespace

// If the affinity call fails the count stays 1; with 8 processors allowed the answer is 4.
std::size_t decoder_limit()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::size_t processors = 1;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        processors = static_cast<std::size_t>(std::max(1, CPU_COUNT(&allowed)));
    return std::min(processors, most_decoders);
}

// A limit of 3 lets 6 pieces wait, and a limit of 0 counts as 1.
ParallelDecoding::ParallelDecoding(SpeechModel model, Recognizer first, std::size_t decoder_limit)
    : m_model(std::move(model))
    , m_decoder_limit(std::max<std::size_t>(1, decoder_limit))
    , m_waiting_limit(2 * std::max<std::size_t>(1, decoder_limit))
{
    const std::lock_guard lock(m_mutex);
    start_decoder(std::move(first));
}

ParallelDecoding::~ParallelDecoding()
{
    {
        // The flag changes under the mutex, so a decoder about to sleep cannot miss it. The mutex
        // is released before joining because the decoders need it to leave.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_work_ready.notify_all();
    for (std::jthread& thread : m_threads)
        thread.join();
}

bool ParallelDecoding::idle() const
{
    // Stays false after a decoding error, since the failed piece never reaches m_done to be taken.
    const std::lock_guard lock(m_mutex);
    return m_next_to_take == m_next_number;
}

std::size_t ParallelDecoding::decoders_started() const
{
    // Counts threads, so a decoder whose model failed to load is included here though m_decoders
    // no longer counts it.
    const std::lock_guard lock(m_mutex);
    return m_threads.size();
}

// Call with m_mutex held. m_loading rises before the thread exists, so the next submit already
// sees the load under way and does not start another.
void ParallelDecoding::start_decoder(std::optional<Recognizer> loaded)
{
    if (!loaded)
        ++m_loading;
    ++m_decoders;
    m_threads.emplace_back([this, recognizer = std::move(loaded)]() mutable { run_decoder(std::move(recognizer)); });
}

void ParallelDecoding::run_decoder(std::optional<Recognizer> loaded)
{
    std::optional<Recognizer> recognizer = std::move(loaded);
    if (!recognizer) {
        // Loading happens without the mutex, so the other decoders and the caller carry on
        // meanwhile.
        auto made = Recognizer::load(m_model);
        const std::lock_guard lock(m_mutex);
        --m_loading;
        if (!made) {
            // The first decoder goes on alone; a failed extra one only costs speed.
            --m_decoders;
            pellix_core::log::warn(log_target, "could not load another speech decoder", {{"err", made.error().display()}});
            return;
        }
        recognizer = std::move(*made);
    }
    std::unique_lock lock(m_mutex);
    while (true) {
        ++m_idle;
        m_work_ready.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        --m_idle;
        if (m_stopping)
            return;
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_waiting_samples -= job.chunk.samples.size();
        // A place in the queue is free again, which a blocked submit may be waiting for.
        m_progress.notify_all();
        lock.unlock();

        Result<std::optional<RecognizedSegment>> segment = std::unexpected(CoreError::platform("internal error"));
        try {
            segment = recognizer->recognize(job.chunk);
        } catch (const std::exception& error) {
            segment = std::unexpected(CoreError::platform(error.what()));
        }

        lock.lock();
        if (!segment) {
            // The first error is the one kept. Both condition variables are notified: decoders
            // must leave, and submit or finish must wake, since the dropped pieces will never be
            // completed.
            if (!m_error)
                m_error = std::move(segment).error();
            m_stopping = true;
            m_waiting.clear();
            m_work_ready.notify_all();
            m_progress.notify_all();
            return;
        }
        // A piece without words is filed too; a missing number would hold back all the later ones.
        m_done.emplace(job.number, DecodedPiece{job.chunk.end_sample(), std::move(*segment)});
        ++m_completed;
        m_progress.notify_all();
    }
}

Result<void> ParallelDecoding::submit(SpeechChunk chunk)
{
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, [this] { return m_error || m_waiting.size() < m_waiting_limit; });
    if (m_error)
        return std::unexpected(*m_error);
    m_waiting_samples += chunk.samples.size();
    m_waiting.push_back(Job{m_next_number++, std::move(chunk)});
    // Another decoder starts only when none is idle or loading. With the others busy, waiting
    // pieces of 6 and 5 seconds make 176000 samples, above the 160000 needed.
    if (m_idle == 0 && m_loading == 0 && m_decoders < m_decoder_limit && m_waiting_samples >= waiting_samples_for_another)
        start_decoder(std::nullopt);
    lock.unlock();
    m_work_ready.notify_one();
    return {};
}

std::vector<DecodedPiece> ParallelDecoding::take_in_order_locked()
{
    std::vector<DecodedPiece> pieces;
    // Stops at the first gap: with 0 and 2 done it gives 0, and 2 follows once 1 is there.
    for (auto next = m_done.find(m_next_to_take); next != m_done.end(); next = m_done.find(m_next_to_take)) {
        pieces.push_back(std::move(next->second));
        m_done.erase(next);
        ++m_next_to_take;
    }
    return pieces;
}

Result<std::vector<DecodedPiece>> ParallelDecoding::take_ready()
{
    const std::lock_guard lock(m_mutex);
    if (m_error)
        return std::unexpected(*m_error);
    return take_in_order_locked();
}

Result<std::vector<DecodedPiece>> ParallelDecoding::finish()
{
    std::unique_lock lock(m_mutex);
    // With nothing submitted both counts are 0 and this returns at once.
    m_progress.wait(lock, [this] { return m_error || m_completed == m_next_number; });
    if (m_error)
        return std::unexpected(*m_error);
    return take_in_order_locked();
}

} // namespace pellix_bridge::speech
