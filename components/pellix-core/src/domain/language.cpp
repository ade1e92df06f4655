/*
 * Checks the shape of a language tag, not whether the language exists.
 */
#include "pellix_core/domain/language.hpp"

namespace pellix_core::domain {
namespace {

bool is_alphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

bool is_language_tag(std::string_view text)
{
    // Length of the current group, which must be 1 to 8 characters. "en-US" passes; "en--US" and
    // "en-" fail on an empty group.
    std::size_t run = 0;
    for (char c : text) {
        if (is_alphanumeric(c)) {
            if (++run > 8)
                return false;
            continue;
        }
        if ((c != '-' && c != '_') || run == 0)
            return false;
        run = 0;
    }
    return run > 0;
}

Result<void> check_language(std::string_view text)
{
    if (!is_language_tag(text))
        return std::unexpected(CoreError::invalid_input("invalid language"));
    return {};
}

} // namespace pellix_core::domain
