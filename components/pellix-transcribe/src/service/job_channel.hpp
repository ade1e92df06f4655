#pragma once

// The worker's queue: unbounded and first in, first out, with any number of senders and one
// receiver. Sending never waits for room.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "pellix_transcribe/service/transcription_job.hpp"

namespace pellix_transcribe::service {

class JobChannel {
public:
    // False, the job dropped, once the receiving end is closed.
    bool send(TranscriptionJob job);

    // Waits without a time limit for the next job; none once the sending end is closed and every
    // job sent before has been taken.
    std::optional<TranscriptionJob> receive();

    // No more jobs will be sent; the receiver still gets those queued.
    void close_sending();

    // No more jobs will be taken: later sends fail. Gives back the jobs still queued.
    std::vector<TranscriptionJob> close_receiving();

private:
    // The "jobs lock"; held for one queue operation only.
    std::mutex m_mutex;
    std::condition_variable m_sent;
    std::deque<TranscriptionJob> m_jobs;
    bool m_sending_closed = false;
    bool m_receiving_closed = false;
};

} // namespace pellix_transcribe::service
