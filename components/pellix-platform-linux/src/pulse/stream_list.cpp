/*
 * Lists the playback and recording streams of the sound server as plain values. Both public
 * functions hold the loop lock, send an introspection request and wait in run_operation while
 * libpulse calls a callback once per entry. The callbacks append to a container that is local to
 * the waiting function and reaches them as userdata. They copy text and properties at once,
 * because libpulse keeps an entry valid only during the call.
 */
#include "pellix_platform/pulse/stream_list.hpp"

#include <charconv>
#include <cstring>
#include <string>
#include <unordered_set>

#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include "pulse/event_loop.hpp"

namespace pellix_platform::pulse {
namespace {

using pellix_core::Result;

// Meters record at a few dozen frames a second; no recorder of sound goes below this.
constexpr std::uint32_t lowest_recording_rate = 1000;

// A missing list, a missing key and a value that is not valid text all come out as an empty
// string.
std::string property(const pa_proplist* list, const char* key)
{
    const char* value = list != nullptr ? pa_proplist_gets(list, key) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
}

std::optional<pid_t> process_id_of(const std::string& text)
{
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // The whole text must be one positive number: "4711" gives 4711, while "4711x", "0", "-5", an
    // empty text and a number too large for pid_t give nothing.
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

StreamOwner owner_of(const pa_proplist* list)
{
    StreamOwner owner;
    owner.properties.application_id = property(list, PA_PROP_APPLICATION_ID);
    owner.properties.portal_app_id = property(list, "pipewire.access.portal.app_id");
    owner.properties.process_binary = property(list, PA_PROP_APPLICATION_PROCESS_BINARY);
    owner.properties.application_name = property(list, PA_PROP_APPLICATION_NAME);
    owner.process_id = process_id_of(property(list, PA_PROP_APPLICATION_PROCESS_ID));
    return owner;
}

// PulseAudio marks a stream that belongs to no client with PA_INVALID_INDEX; that becomes an empty
// optional, so the marker is not mistaken for a real index.
std::optional<std::uint32_t> client_of(std::uint32_t client)
{
    if (client == PA_INVALID_INDEX)
        return std::nullopt;
    return client;
}

void on_sink_input(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
{
    // A list closes with one extra call that carries no entry: eol is positive at its end and
    // negative on failure.
    if (eol != 0 || info == nullptr)
        return;
    static_cast<std::vector<SinkInput>*>(userdata)->push_back(SinkInput{
        .index = info->index,
        .client = client_of(info->client),
        .sink = info->sink,
        .owner = owner_of(info->proplist),
        .corked = info->corked != 0,
    });
}

void on_source_output(pa_context*, const pa_source_output_info* info, int eol, void* userdata)
{
    if (eol != 0 || info == nullptr)
        return;
    // PulseAudio names the resampler of a peak-detecting stream "peaks"; other servers may not,
    // but every meter records at a rate no recording uses.
    const bool peaks = info->resample_method != nullptr && std::strcmp(info->resample_method, "peaks") == 0;
    // The monitor flag is a placeholder here, filled in by source_outputs. A stream at 25 Hz
    // counts as a meter by its rate alone, one at 44100 Hz only if its resampler is "peaks".
    static_cast<std::vector<SourceOutput>*>(userdata)->push_back(SourceOutput{
        .index = info->index,
        .client = client_of(info->client),
        .source = info->source,
        .owner = owner_of(info->proplist),
        .corked = info->corked != 0,
        .source_is_monitor = false,
        .peak_meter = peaks || info->sample_spec.rate < lowest_recording_rate,
    });
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    // An ordinary input has no sink to monitor, so only the indexes of monitor sources get into
    // the set.
    if (eol != 0 || info == nullptr || info->monitor_of_sink == PA_INVALID_INDEX)
        return;
    static_cast<std::unordered_set<std::uint32_t>*>(userdata)->insert(info->index);
}

} // namespace

Result<std::vector<SinkInput>> sink_inputs(Connection& connection, std::chrono::steady_clock::time_point deadline)
{
    const Connection::State& state = connection.state();
    std::vector<SinkInput> inputs;
    // Context calls from outside the loop's thread need this lock, and the callbacks filling the
    // vector run on that thread.
    LoopLock lock(state.loop);
    PELLIX_TRY(run_operation(state, pa_context_get_sink_input_info_list(state.context, on_sink_input, &inputs),
        deadline, "pa_context_get_sink_input_info_list"));
    return inputs;
}

Result<std::vector<SourceOutput>> source_outputs(Connection& connection, std::chrono::steady_clock::time_point deadline)
{
    const Connection::State& state = connection.state();
    std::vector<SourceOutput> outputs;
    std::unordered_set<std::uint32_t> monitors;
    LoopLock lock(state.loop);
    PELLIX_TRY(run_operation(state, pa_context_get_source_output_info_list(state.context, on_source_output, &outputs),
        deadline, "pa_context_get_source_output_info_list"));
    // A stream entry names its source only by index, so a second request has to tell which sources
    // are monitors.
    PELLIX_TRY(run_operation(state, pa_context_get_source_info_list(state.context, on_source, &monitors), deadline,
        "pa_context_get_source_info_list"));
    // Both lists must be complete before they are matched. A source removed between the two
    // requests is not in the set, and its stream then counts as not recording a monitor.
    for (SourceOutput& output : outputs)
        output.source_is_monitor = monitors.contains(output.source);
    return outputs;
}

} // namespace pellix_platform::pulse
