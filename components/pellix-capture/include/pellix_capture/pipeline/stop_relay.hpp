#pragma once

// Carries the first report that a recording cannot go on - a stream that ended by itself, or a
// movie writer that can no longer write (a full disk) - to the recording's stream-stop callback,
// which stops and saves the recording at once. Later reports are dropped: one stop ends it all.
//
// Made before the writers, so that each can be given its handler. It holds only the callback (which
// holds the recorder weakly), never the pipeline: a writer kept by the pipeline makes no cycle, and
// a report on a writer's own thread cannot end up releasing that writer.
//
// Threads: any thread may report; the callback runs on the reporting thread and must only start
// the thread that stops the recording.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "pellix_capture/pipeline/capture_pipeline.hpp"

namespace pellix_capture::pipeline {

class StopRelay : public std::enable_shared_from_this<StopRelay> {
public:
    // An empty callback makes every report go nowhere.
    static std::shared_ptr<StopRelay> create(StreamStopFn stream_stop);

    // Hands `text` to the callback, the first time only.
    void report(std::string text);

    // For a movie writer: its failure, reported as above. The handler keeps the relay alive.
    std::function<void(const std::string&)> writer_failure_handler();

private:
    explicit StopRelay(StreamStopFn stream_stop);

    const StreamStopFn m_stream_stop;
    std::atomic<bool> m_reported = false;
};

} // namespace pellix_capture::pipeline
