#pragma once

// Semantic versions as the release feed and this build name them: "1.2.3", "1.2.3-beta.1",
// "1.2.3+build.7". Numbers have no leading zeros; identifiers are ASCII letters, digits and "-".

#include <cstdint>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::updates {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // Without the "-" and "+" that introduce them; empty when absent.
    std::string pre_release;
    std::string build;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// An invalid-input error naming the text when it is no semantic version.
[[nodiscard]] pellix_core::Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Whether `offered` is worth installing over `running`: any difference counts, a lower version
// and other build metadata alike, so the feed alone decides which release this build runs.
bool version_differs(const SemanticVersion& running, const SemanticVersion& offered);

} // namespace pellix_desktop_lib::updates
