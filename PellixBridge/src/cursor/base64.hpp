#pragma once

#include <string>
#include <string_view>

namespace pellix_bridge::cursor {

// Standard Base64 (RFC 4648 alphabet, "=" padding), without line breaks.
std::string base64(std::string_view bytes);

} // namespace pellix_bridge::cursor
