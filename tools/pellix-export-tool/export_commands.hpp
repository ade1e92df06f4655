#pragma once

// The commands of pellix-export-tool, one entry each; later ones add theirs to the table.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_export_tool {

// What a command printed, or the failure it reports; the outer error is a bad command line.
using CommandOutcome = std::expected<pellix_core::Result<std::string>, std::string>;

struct Command {
    std::string_view name;
    std::string_view arguments;
    CommandOutcome (*run)(std::span<const std::string> arguments);
};

std::span<const Command> commands();

} // namespace pellix_export_tool
