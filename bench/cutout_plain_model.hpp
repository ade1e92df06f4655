// The person model run by the interpreter built for the base processor level only (no runtime
// dispatch), for the camera cut-out benchmark's comparison.
#pragma once

#include <cstddef>
#include <span>

namespace pellix_bench {

// Milliseconds per run of the model over `runs` runs on this thread; negative when the model does
// not load.
double plain_model_milliseconds(std::span<const std::byte> model, int runs);

} // namespace pellix_bench
