#pragma once

// The reply of pellix_speech_locales.

#include <span>
#include <string>

#include "pellix_core/json/node.hpp"

namespace pellix_bridge::speech {

// {"supported": locales, "installed": locales}: what is installed is all the recogniser supports.
pellix_core::json::Node speech_locales_reply(std::span<const std::string> installed);

} // namespace pellix_bridge::speech
