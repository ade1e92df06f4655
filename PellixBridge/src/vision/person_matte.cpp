/*
 * Pairs the segmenter with its scaler: the model's input is written afresh before each run, and
 * the result is consumed before the next frame.
 */
#include "vision/person_matte.hpp"

#include <utility>

namespace pellix_bridge::vision {

PersonMatte::PersonMatte(PersonSegmenter segmenter, int width, int height)
    : m_segmenter(std::move(segmenter))
    , m_scaler(width, height, PersonSegmenter::input_width, PersonSegmenter::input_height)
{
}

void PersonMatte::apply(const RgbaImage& frame)
{
    m_scaler.to_plane(frame, m_segmenter.input());
    m_scaler.to_alpha(m_segmenter.run(), frame);
}

} // namespace pellix_bridge::vision
