#pragma once

// Runs a tool such as ffprobe from an argument vector (never through a shell) and collects what
// it prints.

#include <string>
#include <vector>

namespace pellix_testing {

struct ProgramResult {
    int exit_code = -1; // -1 when it could not run or did not exit normally
    std::string output; // standard output
    std::string errors; // standard error
};

ProgramResult run_program(const std::vector<std::string>& arguments);

} // namespace pellix_testing
