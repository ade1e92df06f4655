/*
 * Runs one transcription job through the transcription service and prints what it publishes, a
 * line per event. The arguments become a request, a receiver subscribes to the event bus, and the
 * job is handed to the service. The service handle is then dropped so that the bus can close, and
 * the receiver is drained until it does. The lines are gathered into one text, so they appear
 * after the job has ended.
 */
#include "transcribe_command.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pellix_core/domain/recording.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_transcribe/service/transcription_service.hpp"

namespace pellix_analyze {
namespace {

using pellix_core::Result;
using pellix_core::domain::recording::RecordingId;
namespace events = pellix_core::events;

// data_dir is optional so that parsing can tell a missing "--data" from a given one. Targets keep
// the order of the command line, and duplicates stay in.
struct TranscribeRequest {
    std::string id;
    std::optional<std::filesystem::path> data_dir;
    std::string locale = "en-US";
    std::vector<std::string> targets;
};

std::expected<TranscribeRequest, std::string> parse_request(std::span<const std::string> arguments)
{
    if (arguments.empty())
        return std::unexpected("transcribe takes a recording id and --data <data folder>");
    TranscribeRequest request{arguments[0], {}, "en-US", {}};
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& option = arguments[index];
        // An option in last place has no value, matches none of the branches that need one and
        // ends in the error below.
        const bool has_value = index + 1 < arguments.size();
        if (option == "--data" && has_value) {
            request.data_dir = arguments[++index];
        } else if (option == "--locale" && has_value) {
            request.locale = arguments[++index];
        } else if (option == "--translate" && has_value) {
            // Takes words up to the next one that starts with "--". For "--translate de fr
            // --locale en-GB" the targets are de and fr; index is left on "fr", and the for loop's
            // step then reaches "--locale". A second "--translate" adds to the list.
            while (index + 1 < arguments.size() && !arguments[index + 1].starts_with("--"))
                request.targets.push_back(arguments[++index]);
        } else {
            return std::unexpected("transcribe does not take " + option);
        }
    }
    if (!request.data_dir)
        return std::unexpected("transcribe takes a recording id and --data <data folder>");
    return request;
}

// Every event the service publishes until its worker has ended, one line each.
std::string event_lines(events::EventReceiver& receiver)
{
    std::string lines;
    for (;;) {
        events::Received received = receiver.receive();
        if (std::holds_alternative<events::Closed>(received))
            return lines;
        // Separates lines without ending the last one, because the line feed after a result is
        // printed elsewhere.
        if (!lines.empty())
            lines += '\n';
        // Lost events leave a line with their count, such as "(3 events lost)", and reading goes
        // on with the next one.
        if (const auto* lagged = std::get_if<events::Lagged>(&received)) {
            lines += "(" + std::to_string(lagged->skipped) + " events lost)";
            continue;
        }
        // The service's texts come from the module's repaired replies and our own messages.
        lines += std::get<events::AppEvent>(received).serialize().value_or("(an event that is not UTF-8)");
    }
}

Result<std::string> transcription_events(const TranscribeRequest& request)
{
    const auto id = PELLIX_TRY(RecordingId::parse(request.id));
    auto library = PELLIX_TRY(pellix_storage::library::Library::open(*request.data_dir));
    auto sender = events::EventSender::create();
    // Subscribing has to come before the sender is moved into the service, both because the sender
    // is given away there and so that the receiver is in place before the job's first event.
    auto receiver = sender.subscribe();
    {
        // The inner block ends the handle's life before event_lines runs. That function returns
        // only when the bus is closed, so a handle still alive around the call would leave it
        // waiting.
        const auto service = PELLIX_TRY(pellix_transcribe::service::TranscriptionService::start(
            std::make_shared<pellix_storage::library::Library>(std::move(library)), std::move(sender),
            pellix_macos_bridge::ffi::BridgeApi::linked()));
        PELLIX_TRY(service.transcribe(id, request.locale, request.targets));
        // With the handle gone, the worker ends once this job is done, and the bus closes.
    }
    return event_lines(receiver);
}

} // namespace

CommandOutcome transcribe_command(std::span<const std::string> arguments)
{
    const auto request = parse_request(arguments);
    if (!request)
        return std::unexpected(request.error());
    return transcription_events(*request);
}

} // namespace pellix_analyze
