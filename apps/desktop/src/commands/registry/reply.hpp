#pragma once

// What a command answers the page: the JSON text to resolve or to reject with.

#include <string>
#include <string_view>

#include "error/command_error.hpp"

namespace pellix_desktop_lib::commands::registry {

struct Reply {
    enum class Outcome { Resolve, Reject };
    Outcome outcome;
    std::string json;

    friend bool operator==(const Reply&, const Reply&) = default;
};

// Rejects with `text` as a plain JSON string (argument failures, a missing service).
Reply reject_with_text(std::string_view text);
// Rejects with the command's failure, {"message": …}.
Reply reply_with_error(const error::CommandError& error);

} // namespace pellix_desktop_lib::commands::registry
