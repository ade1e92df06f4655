#pragma once

// Apertium's translation modes, as `apertium -l` lists them: "eng-spa", "spa-eng_US", one a line.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_bridge::translation {

struct Mode {
    // The name as listed, the only text of a mode that ever reaches Apertium's command line.
    std::string name;
    // Minimal identifiers of both sides ("en", "es").
    std::string source;
    std::string target;
    // The target's variant, upper-cased ("US" for "spa-eng_US"); empty for none.
    std::string target_variant;

    friend bool operator==(const Mode&, const Mode&) = default;
};

// The modes of a listing, in its order. A line that is not a well-formed pair name (letters, one
// hyphen, optional "_variant" parts) is left out, so nothing listed can become an option.
std::vector<Mode> parse_modes(std::string_view listing);

// The mode translating `source` into `target` (identifiers in any form, "en-US" or "eng"); none
// when no mode does or either names no language. Among several, the one whose target variant is
// the target's region ("en-US" -> "spa-eng_US"), else one without a variant, else the first.
std::optional<Mode> find_mode(std::span<const Mode> modes, std::string_view source, std::string_view target);

// The distinct minimal identifiers of both sides of every mode, sorted.
std::vector<std::string> mode_languages(std::span<const Mode> modes);

} // namespace pellix_bridge::translation
