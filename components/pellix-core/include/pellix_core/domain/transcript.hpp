#pragma once

#include <optional>
#include <string>

#include "pellix_core/domain/recording.hpp"

namespace pellix_core::domain::transcript {

// A library search result with a snippet of matching transcript text; no snippet for a recording
// that matched by its title only.
struct SearchHit {
    recording::RecordingMeta recording;
    std::optional<std::string> snippet;

    friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

} // namespace pellix_core::domain::transcript
