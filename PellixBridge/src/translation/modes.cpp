/*
 * Turns the text listing of Apertium's modes into Mode values and answers lookups on them.
 * parse_modes cuts the listing into lines, and parse_mode accepts a line when both sides of its
 * hyphen pass is_mode_side. find_mode and mode_languages then work on the parsed modes through
 * their minimal identifiers, so differently spelled codes still meet. Nothing is kept between
 * calls.
 */
#include "translation/modes.hpp"

#include <algorithm>

#include "translation/language_codes.hpp"

namespace pellix_bridge::translation {
namespace {

bool is_lower_letter(char c)
{
    return c >= 'a' && c <= 'z';
}

bool is_variant_character(char c)
{
    return is_lower_letter(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "eng", "eng_US", "cat_valencia_uni": a lower-case code of 2 or 3 letters, then "_" parts.
bool is_mode_side(std::string_view side)
{
    // Without a "_" find gives npos, which min turns into the whole length: 3 for "eng", and 3 for
    // "eng_US" too.
    const std::size_t code_length = std::min(side.find('_'), side.size());
    if (code_length < 2 || code_length > 3 || !std::ranges::all_of(side.substr(0, code_length), is_lower_letter))
        return false;
    std::string_view rest = side.substr(code_length);
    while (!rest.empty()) {
        // rest begins with "_" on each pass, so this drops the separator; "eng_" then leaves a
        // part of length 0 and is refused.
        rest.remove_prefix(1);
        const std::size_t part_length = std::min(rest.find('_'), rest.size());
        if (part_length == 0 || !std::ranges::all_of(rest.substr(0, part_length), is_variant_character))
            return false;
        rest.remove_prefix(part_length);
    }
    return true;
}

std::string_view trimmed(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

std::optional<Mode> parse_mode(std::string_view name)
{
    const std::size_t hyphen = name.find('-');
    if (hyphen == std::string_view::npos)
        return std::nullopt;
    const std::string_view source = name.substr(0, hyphen);
    // All after the first hyphen, so a second hyphen lands in the target and fails is_mode_side.
    const std::string_view target = name.substr(hyphen + 1);
    if (!is_mode_side(source) || !is_mode_side(target))
        return std::nullopt;
    // is_mode_side has ensured a code of 2 or 3 letters, which minimal_language accepts, so
    // value() has a result to give.
    return Mode{
        .name = std::string(name),
        .source = minimal_language(source).value(),
        .target = minimal_language(target).value(),
        .target_variant = language_region(target),
    };
}

// Rank of a mode for the wanted region, lower being better: for "US", a "US" variant gives 0, no
// variant 1 and "GB" 2.
int preference(const Mode& mode, std::string_view region)
{
    if (!region.empty() && mode.target_variant == region)
        return 0;
    return mode.target_variant.empty() ? 1 : 2;
}

} // namespace

std::vector<Mode> parse_modes(std::string_view listing)
{
    std::vector<Mode> modes;
    while (!listing.empty()) {
        const std::size_t end = std::min(listing.find('\n'), listing.size());
        if (std::optional<Mode> mode = parse_mode(trimmed(listing.substr(0, end))))
            modes.push_back(std::move(*mode));
        // The last line may lack its newline; end + 1 would then lie past the end, which
        // remove_prefix must not be given.
        listing.remove_prefix(std::min(end + 1, listing.size()));
    }
    return modes;
}

std::optional<Mode> find_mode(std::span<const Mode> modes, std::string_view source, std::string_view target)
{
    const std::optional<std::string> from = minimal_language(source);
    const std::optional<std::string> to = minimal_language(target);
    if (!from || !to)
        return std::nullopt;
    const std::string region = language_region(target);
    const Mode* best = nullptr;
    for (const Mode& mode : modes) {
        if (mode.source != *from || mode.target != *to)
            continue;
        // Strictly less, so among equal ranks the mode listed first stays.
        if (best == nullptr || preference(mode, region) < preference(*best, region))
            best = &mode;
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

std::vector<std::string> mode_languages(std::span<const Mode> modes)
{
    std::vector<std::string> languages;
    for (const Mode& mode : modes) {
        languages.push_back(mode.source);
        languages.push_back(mode.target);
    }
    // unique drops only adjacent repeats, so the sort has to come first.
    std::ranges::sort(languages);
    const auto repeated = std::ranges::unique(languages);
    languages.erase(repeated.begin(), repeated.end());
    return languages;
}

} // namespace pellix_bridge::translation
