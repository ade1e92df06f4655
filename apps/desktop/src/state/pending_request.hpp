#pragma once

// The recording request that waits for its countdown to end, behind "pending lock". The lock is
// held only to move the request in or out.

#include <optional>

#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/sync/named_mutex.hpp"

namespace pellix_desktop_lib::state {

class PendingRequest {
public:
    using RecordingRequest = pellix_core::domain::capture::RecordingRequest;

    // Replaces any request waiting.
    void set(RecordingRequest request);
    // The waiting request, leaving none; none when nothing waits.
    std::optional<RecordingRequest> take();
    void clear();

private:
    pellix_core::sync::NamedMutex m_mutex{"pending lock"};
    std::optional<RecordingRequest> m_request; // guarded by m_mutex
};

} // namespace pellix_desktop_lib::state
