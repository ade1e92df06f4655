#pragma once

// A reply of the module read as JSON and released, as the back end would take it.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PellixBridge.h"

namespace pellix_bridge::translation::testing {

inline nlohmann::json taken(char* reply)
{
    EXPECT_NE(reply, nullptr);
    const std::string text = reply == nullptr ? "null" : reply;
    pellix_string_free(reply);
    return nlohmann::json::parse(text);
}

} // namespace pellix_bridge::translation::testing
