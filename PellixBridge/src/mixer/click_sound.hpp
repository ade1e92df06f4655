#pragma once

// The click played at each click time of an export: 30 ms of a 1900 Hz and a 4200 Hz tone
// decaying at their own rates over a short burst of noise. The noise comes from a random source
// the caller gives, drawn once per export, so that every click of one export sounds the same and
// two exports differ.

#include <cstdint>
#include <functional>
#include <vector>

#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

// Uniform 64-bit numbers.
using RandomSource = std::function<std::uint64_t()>;

// A generator seeded from the kernel's random source (getrandom); its failure is a platform error.
[[nodiscard]] pellix_core::Result<RandomSource> system_random_source();
// The same generator from a seed of the caller's: one seed, one sequence.
RandomSource seeded_random_source(std::uint64_t seed);

// trunc(rate × 0.03) samples, one random number drawn for each.
std::vector<float> synthesize_click(int rate, const RandomSource& random);

} // namespace pellix_bridge::mixer
