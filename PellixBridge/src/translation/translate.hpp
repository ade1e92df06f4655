#pragma once

// One batch of texts translated by one Apertium run.

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "pellix_core/result.hpp"
#include "translation/modes.hpp"

namespace pellix_bridge::translation {

// A batch may run for `base` plus `per_text` for each of its texts, then it is stopped.
struct TimeLimit {
    std::chrono::milliseconds base{30'000};
    std::chrono::milliseconds per_text{500};

    std::chrono::milliseconds for_batch(std::size_t count) const;
};

// The translations of `texts` in their order. A text Apertium gave no answer for keeps its source
// text (their number is logged); a non-empty batch with no answer at all is a Platform error, as is
// a failed run (see run_translation).
pellix_core::Result<std::vector<std::string>> translate_batch(
    const Mode& mode, std::span<const std::string> texts, const TimeLimit& limit);

// Apertium's answer for `source` made to look like a translation of it: the "#" and "@" marks
// Apertium puts before words it could not generate or transfer are taken out (only when the source
// holds no such character itself, so a "#tag" or "@name" survives), and blanks it added at the
// start or the end are removed when the source has none there.
std::string tidy_answer(std::string_view source, std::string answer);

} // namespace pellix_bridge::translation
