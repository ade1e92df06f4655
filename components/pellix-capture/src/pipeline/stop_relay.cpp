/*
 * Forwards one stop report to a callback and drops the rest, with the writer's handler sharing
 * ownership of the relay.
 */
#include "pellix_capture/pipeline/stop_relay.hpp"

#include <utility>

namespace pellix_capture::pipeline {

std::shared_ptr<StopRelay> StopRelay::create(StreamStopFn stream_stop)
{
    return std::shared_ptr<StopRelay>(new StopRelay(std::move(stream_stop)));
}

StopRelay::StopRelay(StreamStopFn stream_stop)
    : m_stream_stop(std::move(stream_stop))
{
}

void StopRelay::report(std::string text)
{
    // The atomic exchange lets exactly one of several simultaneous callers see false and go on.
    if (m_reported.exchange(true) || !m_stream_stop)
        return;
    m_stream_stop(std::move(text));
}

std::function<void(const std::string&)> StopRelay::writer_failure_handler()
{
    return [relay = shared_from_this()](const std::string& message) { relay->report(message); };
}

} // namespace pellix_capture::pipeline
