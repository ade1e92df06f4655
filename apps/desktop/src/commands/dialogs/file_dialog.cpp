/*
 * Builds a file chooser pattern that matches an extension in any case, one character at a time:
 * "7z" becomes "*.7[zZ]", and an empty extension leaves "*.".
 */
#include "commands/dialogs/file_dialog.hpp"

#include <cctype>

namespace pellix_desktop_lib::commands::dialogs {

std::string any_case_pattern(std::string_view extension)
{
    std::string pattern = "*.";
    for (const char c : extension) {
        // isalpha is undefined for a negative char, which a byte above 127 can be.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(byte));
            pattern += static_cast<char>(std::toupper(byte));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // Not a wildcard here: the character itself.
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

} // namespace pellix_desktop_lib::commands::dialogs
