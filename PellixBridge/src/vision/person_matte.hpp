#pragma once

// One frame's person cut out: the frame stretched into the model's input, the model run, and its
// probabilities scaled back as the frame's alpha (straight alpha: RGB stays as it is). One matte
// serves one thread and frames of one size; its buffers are reused from frame to frame.

#include "vision/frame_scaling.hpp"
#include "vision/person_segmenter.hpp"

namespace pellix_bridge::vision {

class PersonMatte {
public:
    PersonMatte(PersonSegmenter segmenter, int width, int height);

    void apply(const RgbaImage& frame);

private:
    PersonSegmenter m_segmenter;
    FrameScaler m_scaler;
};

} // namespace pellix_bridge::vision
