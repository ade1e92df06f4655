#pragma once

// Apertium, the translation engine, run as the program `apertium` found on PATH.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/result.hpp"
#include "translation/modes.hpp"

namespace pellix_bridge::translation {

// `apertium -l` may take a moment on a cold disk; anything longer is a hung program.
inline constexpr std::chrono::milliseconds listing_time_limit{10'000};

// The modes `apertium -l` lists now; empty when Apertium is missing, fails, hangs or lists none.
std::vector<Mode> installed_modes();

// Apertium's output for `document` (read on its standard input) in `mode`, with unknown-word marks
// left out. A run that fails or crashes is a Platform error with the first line of what it wrote
// to standard error, or "translation failed"; one that outlives `limit` is killed and gives
// "translation did not finish in time".
pellix_core::Result<std::string> run_translation(
    const Mode& mode, std::string_view document, std::chrono::milliseconds limit);

} // namespace pellix_bridge::translation
