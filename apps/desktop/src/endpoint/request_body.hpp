#pragma once

// The body of "POST /ipc/<command>" as the invocation carries it: "application/json" as JSON (a
// call without arguments sends no body and gets an empty object), "application/octet-stream" as
// its bytes, which is how a page's typed array arrives. Any other type is refused unread, since
// a form of another site could send it without asking first.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/invocation.hpp"

namespace pellix_desktop_lib::endpoint {

enum class BodyFault {
    // Neither JSON nor bytes: answered 415, nothing run.
    UnsupportedType,
    // Declared JSON but not JSON: the call is rejected with the message, as the views' bridge does.
    NotJson,
};

struct BodyFailure {
    BodyFault fault;
    std::string message;
};

// `content_type` as sent, parameters ("; charset=utf-8") and case allowed.
std::expected<bridge::InvocationBody, BodyFailure> read_request_body(
    std::optional<std::string_view> content_type, std::string_view bytes);

} // namespace pellix_desktop_lib::endpoint
