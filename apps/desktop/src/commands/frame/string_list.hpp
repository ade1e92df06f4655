#pragma once

// The answer of a command whose result is a list of texts (recovered titles, caption
// languages): a JSON array of strings in the list's order, or the CommandError. The texts often
// come from names on disk, which need not be UTF-8; such a text is answered with its ill-formed
// bytes replaced by U+FFFD rather than failing the whole list.

#include <expected>
#include <string>
#include <vector>

#include "commands/registry/reply.hpp"
#include "error/command_error.hpp"

namespace pellix_desktop_lib::commands::frame {

registry::Reply respond_string_list(const std::expected<std::vector<std::string>, error::CommandError>& result);

} // namespace pellix_desktop_lib::commands::frame
