/*
 * Reduces language identifiers to forms that can be compared. minimal_language gives the
 * lower-case primary part, in two letters where the table knows it, and language_region gives the
 * rest in upper case. Both split at the first "-" or "_", so "en-US" and "en_us" come out alike.
 */
#include "translation/language_codes.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace pellix_bridge::translation {
namespace {

// The three-letter codes of the languages Apertium's Debian pairs use, and of the common languages
// a caller may ask about, with their two-letter forms. Sorted by the three-letter code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 48> two_letter_codes{{
    {"afr", "af"}, {"ara", "ar"}, {"arg", "an"}, {"bel", "be"}, {"bre", "br"}, {"bul", "bg"},
    {"cat", "ca"}, {"ces", "cs"}, {"cym", "cy"}, {"dan", "da"}, {"deu", "de"}, {"ell", "el"},
    {"eng", "en"}, {"epo", "eo"}, {"est", "et"}, {"eus", "eu"}, {"fin", "fi"}, {"fra", "fr"},
    {"gle", "ga"}, {"glg", "gl"}, {"heb", "he"}, {"hin", "hi"}, {"hrv", "hr"}, {"hun", "hu"},
    {"ind", "id"}, {"isl", "is"}, {"ita", "it"}, {"jpn", "ja"}, {"kor", "ko"}, {"lav", "lv"},
    {"lit", "lt"}, {"mkd", "mk"}, {"nld", "nl"}, {"nno", "nn"}, {"nob", "nb"}, {"nor", "no"},
    {"oci", "oc"}, {"pol", "pl"}, {"por", "pt"}, {"ron", "ro"}, {"rus", "ru"}, {"slk", "sk"},
    {"slv", "sl"}, {"spa", "es"}, {"srd", "sc"}, {"swe", "sv"}, {"ukr", "uk"}, {"urd", "ur"},
}};

// Changes ASCII letters only, so the result does not depend on the process locale.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Without a separator the search gives npos, which min brings down to the full length.
std::size_t primary_length(std::string_view identifier)
{
    return std::min(identifier.find_first_of("-_"), identifier.size());
}

} // namespace

std::optional<std::string> minimal_language(std::string_view identifier)
{
    const std::string_view primary = identifier.substr(0, primary_length(identifier));
    if (primary.size() < 2 || primary.size() > 8 || !std::ranges::all_of(primary, is_letter))
        return std::nullopt;
    std::string code;
    std::ranges::transform(primary, std::back_inserter(code), lower);
    // The search is linear and compares three-letter codes alone: "eng" becomes "en", while "en"
    // or an unknown code is returned lower-cased as it stands.
    const auto* known = std::ranges::find(two_letter_codes, std::string_view(code),
        &std::pair<std::string_view, std::string_view>::first);
    if (known != two_letter_codes.end())
        return std::string(known->second);
    return code;
}

std::string language_region(std::string_view identifier)
{
    const std::size_t length = primary_length(identifier);
    // Covers both a missing and a trailing separator: "en" and "en-" give an empty region.
    if (length + 1 >= identifier.size())
        return {};
    std::string region;
    // Everything behind the first separator is kept, so "zh-hant-tw" gives "HANT-TW".
    std::ranges::transform(identifier.substr(length + 1), std::back_inserter(region), upper);
    return region;
}

} // namespace pellix_bridge::translation
