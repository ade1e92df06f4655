/*
 * Runs a program to its end with empty input and collects its output, its errors and its exit
 * code. Both pipes are drained together before the child is reaped, so a program that writes a lot
 * to either cannot block on a full pipe. A failed pipe or spawn returns the result as it was
 * initialised.
 */
#include "pellix_testing/run_program.hpp"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellix_testing {

namespace {

void read_both(int output_fd, int error_fd, ProgramResult& result)
{
    std::array<pollfd, 2> fds{pollfd{output_fd, POLLIN, 0}, pollfd{error_fd, POLLIN, 0}};
    std::array<std::string*, 2> targets{&result.output, &result.errors};
    int open_count = 2;
    std::array<char, 4096> buffer{};
    while (open_count > 0) {
        // Waits without a time limit, so the call lasts until both streams are closed.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (std::size_t index = 0; index < fds.size(); ++index) {
            // A closed stream is marked with -1, which poll ignores. Hang-ups also set revents,
            // and the read below then returns 0.
            if (fds[index].fd < 0 || fds[index].revents == 0)
                continue;
            const ssize_t count = ::read(fds[index].fd, buffer.data(), buffer.size());
            if (count > 0) {
                targets[index]->append(buffer.data(), static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            // Reached at the end of the stream or on a read error; the descriptor itself is closed
            // by run_program.
            fds[index].fd = -1;
            --open_count;
        }
    }
}

} // namespace

ProgramResult run_program(const std::vector<std::string>& arguments)
{
    ProgramResult result;
    int output_pipe[2];
    int error_pipe[2];
    if (::pipe(output_pipe) != 0)
        return result;
    if (::pipe(error_pipe) != 0) {
        ::close(output_pipe[0]);
        ::close(output_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, output_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, error_pipe[0]);

    std::vector<char*> argv;
    // The spawn call wants mutable pointers but does not write through them.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output_pipe[1]);
    ::close(error_pipe[1]);
    // The parent has closed its write ends by now; while they were open, the reads would never see
    // the end of the streams.
    if (spawned == 0)
        read_both(output_pipe[0], error_pipe[0], result);
    ::close(output_pipe[0]);
    ::close(error_pipe[0]);
    if (spawned != 0)
        return result;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // A child killed by a signal has no exit code, so the field keeps its initial value.
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    return result;
}

} // namespace pellix_testing
