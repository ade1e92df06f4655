/*
 * Answers whether a language pair is in a table fixed at compile time, by scanning it from the
 * start and comparing both languages in either order.
 */
#include "translation/packaged_pairs.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace pellix_bridge::translation {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// The apertium-* translation data packages of Debian 12, their languages in minimal form.
constexpr std::array packaged_pairs{
    Pair{"af", "nl"}, Pair{"an", "ca"}, Pair{"be", "ru"}, Pair{"br", "fr"}, Pair{"ca", "it"},
    Pair{"ca", "sc"}, Pair{"da", "no"}, Pair{"en", "gl"}, Pair{"en", "ca"}, Pair{"en", "es"},
    Pair{"eo", "ca"}, Pair{"eo", "en"}, Pair{"eo", "es"}, Pair{"eo", "fr"}, Pair{"es", "gl"},
    Pair{"es", "pt"}, Pair{"es", "ro"}, Pair{"eu", "en"}, Pair{"eu", "es"}, Pair{"fr", "es"},
    Pair{"fr", "ca"}, Pair{"fr", "frp"}, Pair{"hbs", "en"}, Pair{"hbs", "mk"}, Pair{"hbs", "sl"},
    Pair{"id", "zlm"}, Pair{"is", "en"}, Pair{"is", "sv"}, Pair{"mk", "bg"}, Pair{"mk", "en"},
    Pair{"nn", "nb"}, Pair{"oc", "ca"}, Pair{"oc", "es"}, Pair{"oc", "fr"}, Pair{"pl", "szl"},
    Pair{"pt", "ca"}, Pair{"pt", "gl"}, Pair{"ru", "uk"}, Pair{"es", "an"}, Pair{"es", "ast"},
    Pair{"es", "ca"}, Pair{"es", "it"}, Pair{"sc", "it"}, Pair{"sv", "da"}, Pair{"sv", "no"},
    Pair{"ur", "hi"},
};

} // namespace

bool is_packaged_pair(std::string_view source, std::string_view target)
{
    // The comparison is exact, so callers must pass minimal identifiers: "eng" would match
    // nothing. Each pair is listed in one order only, and the second half of the test covers the
    // other: "es" to "en" is found through the entry "en", "es".
    return std::ranges::any_of(packaged_pairs, [&](const Pair& pair) {
        return (pair.first == source && pair.second == target) || (pair.first == target && pair.second == source);
    });
}

} // namespace pellix_bridge::translation
