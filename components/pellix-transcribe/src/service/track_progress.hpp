#pragma once

// The progress of one audio track within a whole transcription: the module reports fractions of
// the track, the job publishes whole percentages of all its tracks, weighted by their durations.

#include <cstdint>
#include <functional>
#include <mutex>

namespace pellix_transcribe::service {

class TrackProgress {
public:
    // Gets each new whole percentage of the job, as a fraction from 0 to 1.
    using Publish = std::function<void(float progress)>;

    // `base` is the share of the job the earlier tracks took, `weight` this track's share.
    TrackProgress(double base, double weight, Publish publish);

    // The percentage reached at `fraction` of this track, published when it is above every one
    // published for this track before (so the first report always publishes, and values never
    // fall). Called from the module's threads, possibly at once; a fraction that is not a number
    // is ignored.
    void report(double fraction);

private:
    const double m_base;
    const double m_weight;
    const Publish m_publish;
    // The "progress lock"; guards m_last and the decision to publish.
    std::mutex m_mutex;
    // The last whole percentage published for this track.
    std::int32_t m_last = -1;
};

} // namespace pellix_transcribe::service
