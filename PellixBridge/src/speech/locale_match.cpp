/*
 * Compares locales in a folded form, lower case with hyphens, but answers with the installed entry
 * in its own spelling.
 */
#include "speech/locale_match.hpp"

#include <algorithm>

namespace pellix_bridge::speech {
namespace {

std::string folded(std::string_view locale)
{
    std::string text(locale);
    for (char& c : text) {
        if (c == '_')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string_view primary_subtag(std::string_view folded_locale)
{
    return folded_locale.substr(0, folded_locale.find('-'));
}

} // namespace

std::optional<std::string> equivalent_locale(std::string_view requested, std::span<const std::string> installed)
{
    const std::string wanted = folded(requested);
    // A request such as "" or "-US" names no language and ends here, before its empty subtag can
    // be compared.
    if (primary_subtag(wanted).empty())
        return std::nullopt;
    auto exact = std::ranges::find_if(installed, [&](const std::string& locale) { return folded(locale) == wanted; });
    if (exact != installed.end())
        return *exact;
    auto same_language = std::ranges::find_if(installed, [&](const std::string& locale) {
        // The folded temporary lives until the end of this comparison, so the view into it stays
        // valid.
        return primary_subtag(folded(locale)) == primary_subtag(wanted);
    });
    if (same_language != installed.end())
        return *same_language;
    return std::nullopt;
}

} // namespace pellix_bridge::speech
