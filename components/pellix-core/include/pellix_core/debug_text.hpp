#pragma once

#include <string>
#include <string_view>

namespace pellix_core {

// Text in double quotes with quotes, backslashes and control characters escaped ("a\"b\n"), as
// debug forms print a message.
std::string debug_quoted(std::string_view text);

} // namespace pellix_core
