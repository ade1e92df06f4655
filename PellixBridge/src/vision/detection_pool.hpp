#pragma once

// The face detector on worker threads while the caller decodes. Which frames are analysed depends
// only on their times, so the caller hands each one over as it comes and the detections run side
// by side; the results come back in the order the frames were handed over. Each worker has a
// detector of its own (a cascade is not safe to share between threads). At most a few frames wait
// at a time, so a long movie holds no more pictures than a short one.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "pellix_core/result.hpp"
#include "vision/face_detector.hpp"

namespace cv {
class Mat;
}

namespace pellix_bridge::vision {

// A face found in a handed-over frame, with the time given for it.
struct TimedFace {
    double t = 0;
    FaceBox face;
};

class DetectionPool {
public:
    // `workers` detectors of `cascade` (see FaceDetector::load); a missing cascade fails here.
    [[nodiscard]] static pellix_core::Result<DetectionPool> start(
        const std::optional<std::filesystem::path>& cascade, int workers);

    DetectionPool(DetectionPool&&) noexcept;
    DetectionPool& operator=(DetectionPool&&) noexcept;
    // Stops the workers once the frame each has in hand is done; results not taken are dropped.
    ~DetectionPool();

    // Queues a copy of the 8-bit grey picture, waiting while the queue is full.
    void submit(double t, const cv::Mat& grey);

    // Whether a detection has failed: the caller may stop handing frames over.
    bool failed() const;

    // Waits for every detection; the faces in hand-over order (frames without one left out), or
    // the error of the first frame whose detection failed.
    [[nodiscard]] pellix_core::Result<std::vector<TimedFace>> finish();

    // Workers for this process: the processors it may run on, at most four, so that several
    // analyses at once do not crowd out the rest of the machine.
    static int default_workers();

private:
    struct State;
    explicit DetectionPool(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace pellix_bridge::vision
