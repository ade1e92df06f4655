#pragma once

// The module's JSON replies as the tests read them: parsed once, the text released exactly once.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PellixBridge.h"

namespace pellix_bridge::media {

inline nlohmann::json module_reply(char* text)
{
    EXPECT_NE(text, nullptr);
    if (text == nullptr)
        return nullptr;
    const std::string copy(text);
    pellix_string_free(text);
    return nlohmann::json::parse(copy);
}

inline nlohmann::json error_of(std::string_view message)
{
    return nlohmann::json{{"error", message}};
}

} // namespace pellix_bridge::media
