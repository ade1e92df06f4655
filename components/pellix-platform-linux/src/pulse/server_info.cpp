/*
 * Asks the audio server for its default devices, for the monitor source of a sink, and whether a
 * source is itself a monitor. Each query starts an introspection request under the loop lock, and
 * run_operation() blocks until it ends or the deadline passes. Meanwhile a callback on the loop
 * thread copies the answer into a local optional of the waiting function. An optional still empty
 * afterwards means that no item came, which is an error of its own.
 */
#include "pellix_platform/pulse/server_info.hpp"

#include <optional>

#include <pulse/introspect.h>

#include "pulse/event_loop.hpp"

namespace pellix_platform::pulse {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Copies the text, because what libpulse passes to a callback is valid only during that call.
std::string text_or_empty(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

void on_server_info(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* out = static_cast<std::optional<ServerInfo>*>(userdata);
    // A failed query passes null and leaves the optional empty, which server_info() reports as "no
    // answer".
    if (info != nullptr)
        *out = ServerInfo{text_or_empty(info->default_sink_name), text_or_empty(info->default_source_name)};
}

struct SinkAnswer {
    // Unset when no sink was found, empty when the sink names no monitor; monitor_from() reports
    // both as not found.
    std::optional<std::string> monitor;
};

void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    // The callback runs once for the item with `eol` at 0, then again with a nonzero `eol` and no
    // item to mark the end or an error. That last call must not touch the stored answer.
    if (eol != 0 || info == nullptr)
        return;
    static_cast<SinkAnswer*>(userdata)->monitor = text_or_empty(info->monitor_source_name);
}

// libpulse completes the query of an unknown sink without an item.
Result<std::string> monitor_from(Result<void> ran, const SinkAnswer& answer, const std::string& sink)
{
    // A failed request comes first: after a timeout the answer is unset as well, and would
    // otherwise pass for an unknown sink.
    if (!ran)
        return std::unexpected(std::move(ran).error());
    if (!answer.monitor || answer.monitor->empty())
        return std::unexpected(CoreError::not_found("audio output " + sink));
    return *answer.monitor;
}

void on_source_info(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    if (eol != 0 || info == nullptr)
        return;
    *static_cast<std::optional<bool>*>(userdata) = info->monitor_of_sink != PA_INVALID_INDEX;
}

} // namespace

Result<ServerInfo> server_info(Connection& connection, std::chrono::steady_clock::time_point deadline)
{
    const Connection::State& state = connection.state();
    // The callback writes here from the loop thread. That is sound because run_operation() returns
    // only once the request has finished or been cancelled.
    std::optional<ServerInfo> info;
    LoopLock lock(state.loop);
    PELLIX_TRY(run_operation(state, pa_context_get_server_info(state.context, on_server_info, &info), deadline,
        "pa_context_get_server_info"));
    if (!info)
        return std::unexpected(CoreError::platform("pa_context_get_server_info: no answer"));
    return *info;
}

Result<std::string> monitor_source_of_sink(
    Connection& connection, std::string_view sink_name, std::chrono::steady_clock::time_point deadline)
{
    const Connection::State& state = connection.state();
    // libpulse needs a null-terminated string, which a string_view does not promise.
    const std::string name(sink_name);
    SinkAnswer answer;
    LoopLock lock(state.loop);
    Result<void> ran = run_operation(state,
        pa_context_get_sink_info_by_name(state.context, name.c_str(), on_sink_info, &answer), deadline,
        "pa_context_get_sink_info_by_name");
    return monitor_from(std::move(ran), answer, name);
}

Result<std::string> monitor_source_of_sink(
    Connection& connection, std::uint32_t sink_index, std::chrono::steady_clock::time_point deadline)
{
    const Connection::State& state = connection.state();
    SinkAnswer answer;
    LoopLock lock(state.loop);
    Result<void> ran = run_operation(state,
        pa_context_get_sink_info_by_index(state.context, sink_index, on_sink_info, &answer), deadline,
        "pa_context_get_sink_info_by_index");
    // The index stands in for the name in the error: sink 7 gives "audio output #7".
    return monitor_from(std::move(ran), answer, "#" + std::to_string(sink_index));
}

Result<bool> source_is_monitor(
    Connection& connection, std::string_view source_name, std::chrono::steady_clock::time_point deadline)
{
    const Connection::State& state = connection.state();
    const std::string name(source_name);
    // Three states: unset for an unknown source, otherwise whether it is a monitor. A plain bool
    // could not tell an unknown source from an ordinary input.
    std::optional<bool> monitor;
    LoopLock lock(state.loop);
    PELLIX_TRY(run_operation(state,
        pa_context_get_source_info_by_name(state.context, name.c_str(), on_source_info, &monitor), deadline,
        "pa_context_get_source_info_by_name"));
    // libpulse completes the query of an unknown source without an item.
    if (!monitor)
        return std::unexpected(CoreError::not_found("audio input " + name));
    return *monitor;
}

} // namespace pellix_platform::pulse
