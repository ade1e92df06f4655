#pragma once

// Every export body runs through one of these wrappers, so that no C++ exception ever crosses the
// C boundary: a text-returning export answers the error reply, any other export a safe value.

#include <concepts>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/owned_text.hpp"
#include "runtime/reply.hpp"

namespace pellix_bridge::runtime {

// Thrown objects that are no std::exception carry no text of their own.
inline constexpr std::string_view unknown_failure_message = "internal error";

// The reply `body` produces, or the error reply of what it threw.
template <class Body>
    requires std::convertible_to<std::invoke_result_t<Body>, std::string>
std::string reply_text_of(Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& error) {
        return error_reply(error.what());
    } catch (...) {
        return error_reply(unknown_failure_message);
    }
}

// The reply of `body` as a text owned by the C caller. Null only when not even the error reply
// could be allocated, which the back end reads as a module that answered nothing.
template <class Body>
char* guard_reply_export(Body&& body) noexcept
{
    try {
        return duplicate_text(reply_text_of(std::forward<Body>(body)));
    } catch (...) {
        return nullptr;
    }
}

// What `body` returns, or `safe_value` when it throws.
template <class Value, class Body>
Value guard_value_export(Value safe_value, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return safe_value;
    }
}

} // namespace pellix_bridge::runtime
