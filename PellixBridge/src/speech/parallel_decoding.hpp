#pragma once

// Decodes independent pieces of one track on several decoders at once, for wall time, while the
// results come back in the order the pieces were handed in. The first decoder is the caller's
// (it proved that the model loads); more are loaded on their own threads only while pieces wait,
// up to a limit, since each costs seconds to load and its own copy of the model in memory.
// Waiting pieces are bounded, so memory stays a few pieces long whatever the track's length.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "pellix_core/result.hpp"
#include "speech/recognizer.hpp"

namespace pellix_bridge::speech {

// The decoders worth running here: the processors this thread may use, at most four.
std::size_t decoder_limit();

struct DecodedPiece {
    std::int64_t end_sample = 0; // where the piece ended on the track's timeline
    std::optional<RecognizedSegment> segment;
};

class ParallelDecoding {
public:
    ParallelDecoding(SpeechModel model, Recognizer first, std::size_t decoder_limit);
    ParallelDecoding(const ParallelDecoding&) = delete;
    ParallelDecoding& operator=(const ParallelDecoding&) = delete;
    // Stops the decoders after the pieces they are decoding; waiting pieces are dropped.
    ~ParallelDecoding();

    // Hands in the next piece; waits while too many pieces wait already. The first decoding
    // error, once known, is given instead.
    [[nodiscard]] pellix_core::Result<void> submit(SpeechChunk chunk);

    // The pieces decoded so far that follow on from those already taken, in order; never waits.
    [[nodiscard]] pellix_core::Result<std::vector<DecodedPiece>> take_ready();

    // Waits for every piece handed in, then gives those not yet taken, in order.
    [[nodiscard]] pellix_core::Result<std::vector<DecodedPiece>> finish();

    // Whether every piece handed in has been decoded and taken.
    bool idle() const;

    std::size_t decoders_started() const;

private:
    struct Job {
        std::size_t number = 0;
        SpeechChunk chunk;
    };

    void start_decoder(std::optional<Recognizer> loaded);
    void run_decoder(std::optional<Recognizer> loaded);
    std::vector<DecodedPiece> take_in_order_locked();

    const SpeechModel m_model;
    const std::size_t m_decoder_limit;
    const std::size_t m_waiting_limit;

    mutable std::mutex m_mutex;
    std::condition_variable m_work_ready;
    std::condition_variable m_progress;
    std::deque<Job> m_waiting;
    std::map<std::size_t, DecodedPiece> m_done;
    std::size_t m_next_number = 0;
    std::size_t m_completed = 0;
    std::size_t m_waiting_samples = 0;
    std::size_t m_next_to_take = 0;
    std::size_t m_idle = 0;
    std::size_t m_decoders = 0;
    std::size_t m_loading = 0;
    std::optional<pellix_core::CoreError> m_error;
    bool m_stopping = false;
    std::vector<std::jthread> m_threads;
};

} // namespace pellix_bridge::speech
