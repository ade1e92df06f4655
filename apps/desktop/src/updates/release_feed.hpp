#pragma once

// The release feed, a JSON document of ours:
//
//   {"version": "1.2.0", "notes": "…" or null, "pubDate": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…/pellix-1.2.0.tar", "signature": "<.minisig text>"}}}
//
// Unknown members are ignored, so later feeds may add platforms and fields.

#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"
#include "updates/semantic_version.hpp"

namespace pellix_desktop_lib::updates {

inline constexpr std::string_view this_platform = "linux-x86_64";

// The one release a feed offers to this platform.
struct Release {
    std::string version;
    SemanticVersion semantic_version;
    std::optional<std::string> notes;
    std::string url;
    // The whole .minisig file.
    std::string signature;

    friend bool operator==(const Release&, const Release&) = default;
};

// An invalid-input error saying what is wrong: not JSON, a member missing or of the wrong type,
// a version that is no semantic version, no entry for `platform`.
[[nodiscard]] pellix_core::Result<Release> parse_release_feed(std::string_view text, std::string_view platform);

} // namespace pellix_desktop_lib::updates
