#pragma once

// The caller's progress callback for one call, with the rule that a fraction never falls: each
// report is clamped to 0..1 and made only when it is above the last one, except that the closing
// 1.0 is always made. Reports come from one thread at a time.

#include "PellixBridge.h"

namespace pellix_bridge::speech {

class ProgressReport {
public:
    ProgressReport(pellix_progress_fn callback, void* context)
        : m_callback(callback)
        , m_context(context)
    {
    }

    // `done` out of `total`; nothing when the total is not a positive length.
    void advance(double done, double total);
    // The work is over: exactly 1.0.
    void complete();

private:
    void report(double fraction) const;

    pellix_progress_fn m_callback;
    void* m_context;
    double m_last = -1;
};

} // namespace pellix_bridge::speech
