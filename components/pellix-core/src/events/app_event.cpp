/*
 * Writes an application event as JSON text, or returns the error.
 */
#include "pellix_core/events/app_event.hpp"

#include "pellix_core/events/app_event_json.hpp"

namespace pellix_core::events {

Result<std::string> AppEvent::serialize() const
{
    return json::to_text(*this);
}

} // namespace pellix_core::events
