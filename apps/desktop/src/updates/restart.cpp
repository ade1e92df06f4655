/*
 * Rebuilds the command line from /proc and replaces the process image with the given executable,
 * returning to the caller only on failure.
 */
#include "updates/restart.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "pellix_core/log/log.hpp"
#include "updates/updates.hpp"

namespace pellix_desktop_lib::updates {

namespace {

// This process's own arguments after argv[0], from /proc/self/cmdline.
std::vector<std::string> own_arguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    // Arguments in this file end with a NUL, so "pellix\0--x\0" reads as "pellix" and "--x", and
    // an empty argument is kept.
    while (std::getline(file, argument, '\0'))
        arguments.push_back(argument);
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

} // namespace

pellix_core::CoreError exec_into(const std::filesystem::path& executable)
{
    std::vector<std::string> arguments = own_arguments();
    arguments.insert(arguments.begin(), executable.string());
    // These pointers lead into the strings of `arguments`, which must not change or go away before
    // execv.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // execv finds the end of the list by this null.
    argv.push_back(nullptr);
    pellix_core::log::info(log_target, "restarting into the installed update", {{"path", executable.string()}});
    ::execv(executable.c_str(), argv.data());
    return pellix_core::IoError::from_errno();
}

} // namespace pellix_desktop_lib::updates
