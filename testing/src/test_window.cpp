/*
 * Starts the helper program that shows a test window and controls it through two pipes. The
 * program's first output line is the window id; after that each colour command written to its
 * stdin is answered by one line on its stdout. The object owns the process and both pipe ends, and
 * closing stdin is the signal for the program to end. Closing or destroying the object waits for
 * that and moves on to signals if it does not happen.
 */
#include "pellix_testing/test_window.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <thread>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellix_testing {
namespace {

// A program that has ended closes its end of the pipe; writing to it raises SIGPIPE, which would
// end the whole test process. Blocked for this thread and taken back if it came, the write just
// fails.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size)
{
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EPIPE) {
        // A zero timeout only collects a signal that is already pending. It has to be gone before
        // the old mask returns, or unblocking would deliver it.
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) { }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

constexpr int start_bound_ms = 10000;

// The first line the program writes, or an empty text once it has closed stdout or the bound passed.
std::string read_line(int descriptor)
{
    std::string line;
    char byte = 0;
    pollfd watched{descriptor, POLLIN, 0};
    // Reading single bytes leaves whatever follows the line feed in the pipe for the next call.
    // The bound starts anew for each byte, and a line cut off before its line feed counts as
    // empty.
    while (poll(&watched, 1, start_bound_ms) == 1 && read(descriptor, &byte, 1) == 1 && byte != '\n')
        line.push_back(byte);
    return byte == '\n' ? line : std::string();
}

bool exited_within(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    // Zero means that the child is still running. Once it has ended this call also reaps it, so
    // after a true result the pid must not be signalled again: the system may reuse it.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Closing stdin ends the program; one that does not end is terminated, so a test never hangs here.
void end_child(pid_t pid, int input)
{
    if (input >= 0)
        ::close(input);
    // The check on pid also protects the kill below, since kill with -1 would signal every process
    // it may reach.
    if (pid <= 0 || exited_within(pid, std::chrono::seconds(5)))
        return;
    kill(pid, SIGTERM);
    if (exited_within(pid, std::chrono::seconds(5)))
        return;
    kill(pid, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught or ignored, so this wait needs no bound; it reaps the child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::expected<TestWindow, std::string> TestWindow::start(
    std::uint16_t width, std::uint16_t height, const std::string& title, SizeHints hints)
{
    int input[2];
    int output[2];
    // Close-on-exec keeps these ends out of other programs the test starts. A copy of the write
    // end held elsewhere would keep stdin open and the window would not end on close. The copies
    // made by dup2 below lose the flag, so the child keeps its stdin and stdout.
    if (pipe2(input, O_CLOEXEC) != 0)
        return std::unexpected("pipe failed");
    if (pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return std::unexpected("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);

    std::string width_text = std::to_string(width);
    std::string height_text = std::to_string(height);
    std::string program = PELLIX_TEST_WINDOW_PATH;
    std::string fixed_option = "--fixed-size";
    // The array only points into the strings above, which must stay alive and unchanged until the
    // spawn returns.
    std::vector<char*> argv = {program.data()};
    if (hints == SizeHints::Fixed)
        argv.push_back(fixed_option.data());
    for (char* argument : {width_text.data(), height_text.data(), const_cast<char*>(title.c_str())})
        argv.push_back(argument);
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return std::unexpected("cannot start " + program);
    }

    std::string line = read_line(output[0]);
    std::uint32_t id = 0;
    // The whole line must be a decimal number that fits 32 bits: "4194305" is accepted, "0x400001"
    // stops at the x and is refused.
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), id);
    if (line.empty() || error != std::errc() || end != line.data() + line.size()) {
        ::close(output[0]);
        end_child(pid, input[1]);
        return std::unexpected("pellix-test-window printed no window id (is DISPLAY a running X server?)");
    }
    return TestWindow(pid, input[1], output[0], id);
}

// The source is left with -1 in its pid and descriptors, so its destructor neither closes the
// pipes nor ends the process.
TestWindow::TestWindow(TestWindow&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_input(std::exchange(other.m_input, -1))
    , m_output(std::exchange(other.m_output, -1))
    , m_id(other.m_id)
{
}

TestWindow::~TestWindow()
{
    close();
}

std::expected<void, std::string> TestWindow::set_colour(std::uint32_t rgb)
{
    if (m_input < 0 || m_output < 0)
        return std::unexpected("the test window is closed");
    char command[32];
    // The mask keeps the number to six digits: 0xFF00AA33 is sent as "colour 00AA33", 14
    // characters with the line feed.
    const int length = std::snprintf(command, sizeof command, "colour %06X\n", rgb & 0xFFFFFFu);
    if (write_without_sigpipe(m_input, command, static_cast<std::size_t>(length)) != length)
        return std::unexpected("cannot write to pellix-test-window (has it ended?)");
    const std::string answer = read_line(m_output);
    if (answer != "ok")
        return std::unexpected("pellix-test-window answered \"" + answer + "\" to " + command);
    return {};
}

// May be called repeatedly: the exchanges leave -1 behind, so a later call or the destructor finds
// nothing to do.
void TestWindow::close()
{
    if (m_output >= 0)
        ::close(std::exchange(m_output, -1));
    end_child(std::exchange(m_pid, -1), std::exchange(m_input, -1));
}

} // namespace pellix_testing
