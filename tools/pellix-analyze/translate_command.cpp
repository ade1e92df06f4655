#include "translate_command.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "pellix_macos_bridge/translation.hpp"

namespace pellix_analyze {

int translate_command(std::span<const std::string_view> arguments)
{
    if (arguments.size() < 3) {
        std::cerr << "usage: " << translate_usage << "\n";
        return 2;
    }
    const std::vector<std::string> texts(arguments.begin() + 2, arguments.end());
    const auto translations = pellix_macos_bridge::ffi::translate(
        pellix_macos_bridge::ffi::BridgeApi::linked(), arguments[0], arguments[1], texts);
    if (!translations) {
        std::cerr << translations.error().display() << "\n";
        return 1;
    }
    for (const std::string& translation : *translations)
        std::cout << translation << "\n";
    return 0;
}

} // namespace pellix_analyze
