#pragma once

// The error side of every command's answer: what the web interface shows, as {"message": …}.

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "pellix_core/error.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::error {

struct CommandError {
    std::string message;

    friend bool operator==(const CommandError&, const CommandError&) = default;
};

// A service's failure as the page sees it: the core error's display text ("invalid input: …").
inline CommandError command_error_from_core(const pellix_core::CoreError& error) { return {error.display()}; }

// A service's outcome as a command's answer, its failure turned as above.
template <class T>
std::expected<T, CommandError> answered(pellix_core::Result<T> outcome)
{
    if (!outcome)
        return std::unexpected(command_error_from_core(outcome.error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*outcome);
}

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
