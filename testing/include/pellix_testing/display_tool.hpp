#pragma once

// Runs an X client tool (xdotool, xsetroot) on a given display and waits for it: argv, never a
// shell; its output is dropped, so nothing it prints is taken for the test's own.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <expected>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellix_testing {

// Fails when the tool cannot start, exits with another status than 0, or runs longer than
// `bound` (it is then killed).
inline std::expected<void, std::string> run_display_tool(
    std::vector<std::string> argv, const std::string& display, std::chrono::seconds bound = std::chrono::seconds(20))
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!std::string_view(*variable).starts_with("DISPLAY="))
            environment.emplace_back(*variable);
    }
    environment.push_back("DISPLAY=" + display);
    std::vector<char*> arguments;
    for (std::string& argument : argv)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (std::string& variable : environment)
        variables.push_back(variable.data());
    variables.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::unexpected("cannot start " + argv.front());

    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    pid_t waited = 0;
    while ((waited = waitpid(pid, &status, WNOHANG)) == 0 || (waited < 0 && errno == EINTR)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return std::unexpected(argv.front() + " did not finish");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::unexpected(argv.front() + " failed with status " + std::to_string(status));
    return {};
}

} // namespace pellix_testing
