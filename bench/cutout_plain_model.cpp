/*
 * Loads the model, fills its input with one constant value and returns the mean time of the runs
 * that follow an untimed one.
 */
#include "cutout_plain_model.hpp"

#include <algorithm>
#include <chrono>

#include "vision/person_segmenter.hpp"

namespace pellix_bench {

double plain_model_milliseconds(std::span<const std::byte> model, int runs)
{
    auto segmenter = pellix_bridge::vision::plain::PersonSegmenter::load(model);
    if (!segmenter)
        return -1;
    std::fill(segmenter->input().begin(), segmenter->input().end(), 0.5f);
    // Untimed, so that any cost only a first run has stays out of the mean.
    segmenter->run();
    const auto started = std::chrono::steady_clock::now();
    for (int run = 0; run < runs; ++run)
        segmenter->run();
    // Needs `runs` above zero, being the divisor: 40 ms over 8 runs gives 5.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() / runs;
}

} // namespace pellix_bench
