#pragma once

// The worker's queue: unbounded and first in, first out, with any number of senders and one
// receiver. Sending never waits for room.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "pellix_export/service/export_service.hpp"

namespace pellix_export::service {

class ExportChannel {
public:
    // False, the request dropped, once the receiving end is closed.
    bool send(ExportRequest request);

    // Waits without a time limit for the next request; none once the sending end is closed and
    // every request sent before has been taken.
    std::optional<ExportRequest> receive();

    // No more requests will be sent; the receiver still gets those queued.
    void close_sending();

    // No more requests will be taken: later sends fail, and those still queued are dropped.
    void close_receiving();

private:
    // The "jobs lock"; held for one queue operation only.
    std::mutex m_mutex;
    std::condition_variable m_sent;
    std::deque<ExportRequest> m_requests;
    bool m_sending_closed = false;
    bool m_receiving_closed = false;
};

} // namespace pellix_export::service
