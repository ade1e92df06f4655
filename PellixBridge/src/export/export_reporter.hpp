#pragma once

// The progress of one export as its caller sees it: fractions from 0 to 1 that never fall, the
// first finished frame always reported, then only steps of at least 0.005, the last frame always;
// after the file is complete one more call with exactly 1.0 whose answer is ignored.
//
// Threads: one thread at a time (the compositing thread during the frames, then the caller's for
// the final call); the reporter itself takes no lock.

#include <cstddef>

#include "PellixBridge.h"

namespace pellix_bridge::exporting {

class ExportReporter {
public:
    // `callback` may be null: nothing is reported and nothing cancels.
    ExportReporter(pellix_export_progress_fn callback, void* context)
        : m_callback(callback)
        , m_context(context)
    {
    }

    // After `done` of `total` frames; false when the callback answered false (cancel).
    bool frame_done(std::size_t done, std::size_t total);

    // The call after the file is complete.
    void finish();

private:
    pellix_export_progress_fn m_callback;
    void* m_context;
    // The fraction reported last; below 0 so that the first frame is always reported.
    double m_last = -1.0;
};

} // namespace pellix_bridge::exporting
