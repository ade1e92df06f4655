#pragma once

// The running capture of one recording, as the recorder sees it: the sample pipeline the capture
// writes into, and the parts to stop, one after the other, when the recording stops. The recorder
// owns it for the whole recording and destroys it once the movies are finished; destroying it
// stops whatever still runs.
//
// Threads: the recorder calls the stop members once each, in the order declared, from the thread
// that stops the recording, holding none of its locks and not the pipeline lock; each may block
// (the stream's stop up to 10 seconds). pipeline() may be called from any thread.

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_core/result.hpp"

namespace pellix_capture::recorder {

class RunningCapture {
public:
    virtual ~RunningCapture();
    RunningCapture(const RunningCapture&) = delete;
    RunningCapture& operator=(const RunningCapture&) = delete;

    // The pipeline outlives every stop; the recorder pauses, resumes and finishes through it.
    virtual pipeline::CapturePipeline& pipeline() = 0;

    // Ends the pointer samples and tells whether "cursor.jsonl" took at least one line; false
    // when the cursor is not recorded separately.
    virtual bool stop_cursor() = 0;
    // Ends the keyboard shortcuts and tells whether "keys.jsonl" took at least one line; false
    // when shortcuts are not recorded.
    virtual bool stop_keys() = 0;
    // Stops the screen stream and the audio; afterwards they deliver no sample. An error is only
    // reported: the recording is saved regardless.
    [[nodiscard]] virtual pellix_core::Result<void> stop_stream() = 0;
    // Stops the camera and the cable-connected device; returns once neither can deliver a sample.
    virtual void stop_devices() = 0;

protected:
    RunningCapture() = default;
};

} // namespace pellix_capture::recorder
