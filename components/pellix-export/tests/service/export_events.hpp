#pragma once

// The export events of one service as a test reads them: subscribed before anything is queued,
// collected until an export's outcome arrives.

#include <chrono>
#include <string>
#include <vector>

#include "pellix_core/events/event_bus.hpp"

namespace pellix_export::service::testing {

class ExportEvents {
public:
    explicit ExportEvents(const pellix_core::events::EventSender& events);

    // Every event up to and including the next ExportFinished or ExportFailed; what came so far
    // when none arrives within `timeout`.
    std::vector<pellix_core::events::AppEvent> until_outcome(std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    pellix_core::events::EventReceiver m_receiver;
};

bool is_outcome(const pellix_core::events::AppEvent& event);

// One line per event ("progress 0.5", "finished <path>", "failed <message>") for whole-list checks.
std::vector<std::string> described(const std::vector<pellix_core::events::AppEvent>& events);

} // namespace pellix_export::service::testing
