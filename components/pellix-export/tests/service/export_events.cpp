/*
 * Collects published events and renders them as text for comparison. The constructor subscribes,
 * until_outcome reads from that subscription up to one final event, and described makes a line of
 * each. A later call goes on where the last one stopped, so two queued exports take two calls.
 */
#include "export_events.hpp"

#include <variant>

#include <fmt/format.h>

namespace pellix_export::service::testing {
namespace {

namespace app_event = pellix_core::events::app_event;
using pellix_core::events::AppEvent;

} // namespace

ExportEvents::ExportEvents(const pellix_core::events::EventSender& events)
    : m_receiver(events.subscribe())
{
}

bool is_outcome(const AppEvent& event)
{
    return std::holds_alternative<app_event::ExportFinished>(event) || std::holds_alternative<app_event::ExportFailed>(event);
}

std::vector<AppEvent> ExportEvents::until_outcome(std::chrono::milliseconds timeout)
{
    std::vector<AppEvent> events;
    // One deadline covers the whole wait, so a steady run of progress events cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto received = m_receiver.receive_for(left);
        auto* event = std::get_if<AppEvent>(&received);
        // A result that holds no event only leads back to the deadline check; it does not end the
        // wait.
        if (event == nullptr)
            continue;
        events.push_back(*event);
        if (is_outcome(*event))
            break;
    }
    return events;
}

std::vector<std::string> described(const std::vector<AppEvent>& events)
{
    std::vector<std::string> lines;
    for (const AppEvent& event : events) {
        if (const auto* progress = std::get_if<app_event::ExportProgress>(&event))
            lines.push_back(fmt::format("progress {}", progress->progress));
        else if (const auto* finished = std::get_if<app_event::ExportFinished>(&event))
            lines.push_back("finished " + finished->path);
        else if (const auto* failed = std::get_if<app_event::ExportFailed>(&event))
            lines.push_back("failed " + failed->message);
        else
            lines.push_back("other");
    }
    // Lines keep the order and number of the events.
    return lines;
}

} // namespace pellix_export::service::testing
