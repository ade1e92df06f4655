#pragma once

// The error side of every command's answer: what the web interface shows, as {"message": …}.

#include <string>

#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::error {

struct CommandError {
    std::string message;

    friend bool operator==(const CommandError&, const CommandError&) = default;
};

} // namespace pellix_desktop_lib::error

namespace pellix_core::json {

template <>
struct Schema<pellix_desktop_lib::error::CommandError> {
    using CommandError = pellix_desktop_lib::error::CommandError;
    static constexpr TypeInfo info{
        "CommandError", "pellix_desktop_lib::error", " Error shape every command returns to the UI."};
    // "message" is one word either way; the type declares no rename rule.
    static constexpr KeyRule keys = KeyRule::Declared;
    static constexpr auto fields = std::tuple{required("message", &CommandError::message)};
};

} // namespace pellix_core::json
