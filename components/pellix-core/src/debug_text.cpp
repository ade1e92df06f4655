/*
 * Quotes text for diagnostics, escaping quotes, backslashes and ASCII control characters so that
 * the result stays on one line.
 */
#include "pellix_core/debug_text.hpp"

#include <fmt/format.h>

namespace pellix_core {

std::string debug_quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            quoted.append("\\\"");
            break;
        case '\\':
            quoted.append("\\\\");
            break;
        case '\n':
            quoted.append("\\n");
            break;
        case '\r':
            quoted.append("\\r");
            break;
        case '\t':
            quoted.append("\\t");
            break;
        case '\0':
            quoted.append("\\0");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                quoted.append(fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c)));
            else
                quoted.push_back(c);
        }
    }
    quoted.push_back('"');
    return quoted;
}

} // namespace pellix_core
