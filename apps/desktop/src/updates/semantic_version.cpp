/*
 * Parses semantic versions strictly and compares them. The text is taken apart from its end:
 * build, then pre-release, then the three numbers, each part being validated as it is split off.
 */
#include "updates/semantic_version.hpp"

#include <charconv>
#include <optional>

#include <fmt/format.h>

namespace pellix_desktop_lib::updates {

namespace {

bool is_identifier_character(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_number(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Refuses leading zeros ("01", though "0" is fine) and values beyond 64 bits, which from_chars
// reports as an error instead of wrapping.
std::optional<std::uint64_t> read_number(std::string_view text)
{
    if (!is_number(text) || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Dot-separated identifiers, none empty; numeric pre-release identifiers without leading zeros.
bool valid_identifiers(std::string_view text, bool numbers_without_leading_zeros)
{
    if (text.empty())
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // For "rc.1" the first round takes "rc" and the second "1". A trailing dot leaves an empty
        // last identifier, which is refused.
        const std::string_view identifier = text.substr(start, dot == std::string_view::npos ? text.size() - start : dot - start);
        if (identifier.empty())
            return false;
        for (char c : identifier) {
            if (!is_identifier_character(c))
                return false;
        }
        // "rc.01" fails here, but "rc.0a" passes because it is not a pure number.
        if (numbers_without_leading_zeros && is_number(identifier) && identifier.size() > 1 && identifier.front() == '0')
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

} // namespace

pellix_core::Result<SemanticVersion> parse_semantic_version(std::string_view text)
{
    const auto invalid = [&] {
        return std::unexpected(pellix_core::CoreError::invalid_input(fmt::format("not a semantic version: {:?}", text)));
    };
    SemanticVersion version;
    std::string_view rest = text;
    // The build goes first because it may contain dashes: in "1.2.0+a-b" a search for the dash
    // first would find a pre-release that is not there.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        // Build identifiers may have leading zeros, so "1.2.0+001" is accepted.
        if (!valid_identifiers(version.build, false))
            return invalid();
        rest = rest.substr(0, plus);
    }
    // Splits at the first dash, so later ones stay in the pre-release: "1.2.0-rc-1" gives "rc-1".
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(version.pre_release, true))
            return invalid();
        rest = rest.substr(0, dash);
    }
    const std::size_t first_dot = rest.find('.');
    const std::size_t second_dot = first_dot == std::string_view::npos ? first_dot : rest.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos)
        return invalid();
    const auto major = read_number(rest.substr(0, first_dot));
    const auto minor = read_number(rest.substr(first_dot + 1, second_dot - first_dot - 1));
    const auto patch = read_number(rest.substr(second_dot + 1));
    if (!major || !minor || !patch)
        return invalid();
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

// Tests for a difference and not for order, so an offered 1.1.0 differs from a running 1.2.0 just
// as 1.3.0 does.
bool version_differs(const SemanticVersion& running, const SemanticVersion& offered)
{
    return running != offered;
}

} // namespace pellix_desktop_lib::updates
