/*
 * Runs a program that is not a child of the calling process. The constructor forks a middle
 * process, which forks the program, sends its pid back through a pipe and exits, leaving the
 * program to be adopted by another process. stop() therefore cannot wait for it as for a child and
 * watches /proc instead; the destructor calls it as well.
 */
#include "pellix_testing/foreign_process.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellix_testing {

namespace {

using namespace std::chrono_literals;

std::string program_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    // For "/a:/b" the start goes 0, 3, 6 and the loop ends past size 5. Allowing start to equal
    // the size also tries an empty last entry, which stands for the current folder.
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return name;
}

std::string_view variable_name(std::string_view variable)
{
    return variable.substr(0, variable.find('='));
}

std::vector<std::string> environment_with(const std::vector<std::string>& variables)
{
    // Given variables replace inherited ones of the same name: A=1 given with A=2 inherited leaves
    // only A=1.
    std::vector<std::string> result = variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name = variable_name(*entry);
        const bool replaced = std::ranges::any_of(
            variables, [&](const std::string& variable) { return variable_name(variable) == name; });
        if (!replaced)
            result.emplace_back(*entry);
    }
    return result;
}

// The pointers lead into the strings, so texts must stay alive and unchanged while they are used.
// The closing null is what execve needs to find the end.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

bool process_running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The program name stands in parentheses and may contain a ')' itself, so the last one counts.
    // In "42 (a) b) S" the state S is two characters after it. Z marks a process that has ended
    // but is not yet reaped, and a missing file gives an empty text; both count as not running.
    const std::size_t name_end = text.rfind(')');
    return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] != 'Z';
}

} // namespace

ForeignProcess::ForeignProcess(std::vector<std::string> arguments, const std::vector<std::string>& variables)
{
    if (arguments.empty())
        return;
    arguments[0] = program_path(arguments[0]);
    std::vector<std::string> environment = environment_with(variables);
    // Built before the fork, because allocating memory in the child could block on a lock held by
    // another thread.
    std::vector<char*> argument_pointers = pointers(arguments);
    std::vector<char*> variable_pointers = pointers(environment);

    int pid_pipe[2];
    if (pipe(pid_pipe) != 0)
        return;
    const pid_t middle = fork();
    if (middle == 0) {
        // Only async-signal-safe calls between fork and exec: other threads held locks.
        const pid_t program = fork();
        if (program == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            execve(argument_pointers[0], argument_pointers.data(), variable_pointers.data());
            _exit(127);
        }
        (void)!write(pid_pipe[1], &program, sizeof program);
        // _exit skips the exit handlers and buffered output copied from the parent.
        _exit(0);
    }
    // While the parent kept its own writing end open, the read below could not see the end of the
    // pipe.
    close(pid_pipe[1]);
    if (middle > 0) {
        pid_t program = 0;
        // A failed second fork sends -1, which leaves m_pid unset.
        if (read(pid_pipe[0], &program, sizeof program) == static_cast<ssize_t>(sizeof program) && program > 0)
            m_pid = program;
        int status = 0;
        // Reaps the middle process so that it does not stay behind as a zombie.
        waitpid(middle, &status, 0);
    }
    close(pid_pipe[0]);
}

ForeignProcess::~ForeignProcess()
{
    stop();
}

void ForeignProcess::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < deadline && process_running(m_pid))
        std::this_thread::sleep_for(10ms);
    // Makes a second call do nothing, as when the destructor follows an explicit stop(). The wait
    // before it lasts about 3 seconds at most.
    m_pid = 0;
}

} // namespace pellix_testing
