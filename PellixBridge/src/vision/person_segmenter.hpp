#pragma once

// Our interpreter of the person model: the graph read from the model file, its constants turned
// into the kernels' layouts once, and the activations of one run kept in buffers that later runs
// reuse (a buffer is shared by tensors whose lifetimes do not overlap). One segmenter serves one
// thread; copy() gives another thread its own buffers over the same constants.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "pellix_core/result.hpp"
#include "vision/kernels.hpp"

namespace pellix_bridge::vision {
inline namespace PELLIX_VISION_BUILD {

class PersonSegmenter {
public:
    static constexpr int input_width = 256;
    static constexpr int input_height = 144;

    // The model file's bytes; the graph must be the person model's kind (one RGB input of the
    // size above, one probability per pixel out), with the errors of read_tflite_model and
    // "the person model has an unexpected layout: …".
    [[nodiscard]] static pellix_core::Result<PersonSegmenter> load(std::span<const std::byte> file);

    PersonSegmenter(PersonSegmenter&&) noexcept;
    PersonSegmenter& operator=(PersonSegmenter&&) noexcept;
    ~PersonSegmenter();

    PersonSegmenter copy() const;

    // Where the next input goes: height × width × 3 values, RGB from 0 to 1.
    std::span<float> input();
    // Runs the model on input(); the answer, height × width probabilities, stays valid until the
    // next run.
    std::span<const float> run();

private:
    struct Plan;
    explicit PersonSegmenter(std::shared_ptr<const Plan> plan);

    std::shared_ptr<const Plan> m_plan;
    std::vector<std::vector<float>> m_buffers;
};

} // namespace PELLIX_VISION_BUILD
} // namespace pellix_bridge::vision
