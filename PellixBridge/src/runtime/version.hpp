#pragma once

#include <string>
#include <string_view>

namespace pellix_bridge::runtime {

inline constexpr std::string_view version_prefix = "PellixBridge 0.1.0 on Linux ";

// The version text: the prefix followed by the system's PRETTY_NAME from os-release, or by the
// kernel's name and release when no os-release file names the system.
std::string bridge_version_text();

// The unquoted PRETTY_NAME of an os-release text; empty when it has none.
std::string pretty_name_of(std::string_view os_release);

} // namespace pellix_bridge::runtime
