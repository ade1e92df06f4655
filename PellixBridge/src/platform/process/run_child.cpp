#include "platform/process/run_child.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

extern char** environ;

namespace pellix_bridge::platform::process {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using Clock = std::chrono::steady_clock;

// A slice of waiting short enough that the feeder notices a stop request quickly.
constexpr int feeder_wait_milliseconds = 50;
// How often the child is looked at after it closed its output but has not ended yet.
constexpr auto exit_poll_interval = std::chrono::milliseconds(2);

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_descriptor = std::exchange(other.m_descriptor, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return m_descriptor; }
    void reset()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    int m_descriptor = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

// Both ends close on exec, so a child that another thread starts meanwhile cannot keep one open
// (which would keep our child from ever seeing the end of its input).
Result<Pipe> open_pipe()
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        return std::unexpected(CoreError::platform(fmt::format("could not open a pipe: {}", std::strerror(errno))));
    return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

// Kills and reaps a child that was not reaped the ordinary way, so no path leaves a zombie or a
// running process behind.
class ChildGuard {
public:
    explicit ChildGuard(pid_t pid)
        : m_pid(pid)
    {
    }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard()
    {
        if (m_reaped)
            return;
        kill_group();
        reap_blocking();
    }

    // The whole group: the child's own children go with it. The child is not reaped yet (at worst a
    // zombie), so its group id cannot have been taken by another process.
    void kill_group() const { ::kill(-m_pid, SIGKILL); }

    int reap_blocking()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_reaped = true;
        return status;
    }

    // The status when the child has ended, reaping it; none while it runs.
    std::optional<int> try_reap()
    {
        int status = 0;
        pid_t answer = 0;
        do {
            answer = ::waitpid(m_pid, &status, WNOHANG);
        } while (answer < 0 && errno == EINTR);
        if (answer == 0)
            return std::nullopt;
        m_reaped = true;
        return status;
    }

private:
    pid_t m_pid;
    bool m_reaped = false;
};

class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }

    // The child gets the three pipe ends as its standard streams, a process group of its own, no
    // blocked signals and default actions for all (our threads may block or ignore some, SIGPIPE
    // among them, and a child inherits both).
    void prepare(int input, int output, int errors)
    {
        posix_spawn_file_actions_adddup2(&m_actions, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&m_actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&m_actions, errors, STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setsigdefault(&m_attributes, &all);
        posix_spawnattr_setpgroup(&m_attributes, 0);
        posix_spawnattr_setflags(&m_attributes,
            static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }

    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

// Writes `input` into the child's standard input, then closes it so the child sees its end. Stops
// early when asked to or when the child no longer reads (it ended or was killed).
void feed(Descriptor descriptor, std::string_view input, const std::stop_token& stop)
{
    // A write to a pipe nobody reads raises SIGPIPE, whose default action ends the whole process;
    // blocked here, the write fails with EPIPE instead and the signal is taken back below.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    ::fcntl(descriptor.get(), F_SETFL, ::fcntl(descriptor.get(), F_GETFL) | O_NONBLOCK);

    std::size_t written = 0;
    bool broken = false;
    while (written < input.size() && !stop.stop_requested()) {
        pollfd ready{descriptor.get(), POLLOUT, 0};
        const int count = ::poll(&ready, 1, feeder_wait_milliseconds);
        if (count < 0 && errno != EINTR)
            break;
        if (count <= 0)
            continue;
        const ssize_t sent = ::write(descriptor.get(), input.data() + written, input.size() - written);
        if (sent > 0) {
            written += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        broken = errno == EPIPE;
        break;
    }
    descriptor.reset();
    if (broken) {
        const timespec now{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &now);
    }
}

// Reads standard output and error until both end; false when the deadline came first.
bool read_until_closed(int output, int errors, Clock::time_point deadline, ChildOutcome& outcome)
{
    std::array<pollfd, 2> streams{pollfd{output, POLLIN, 0}, pollfd{errors, POLLIN, 0}};
    std::array<std::string*, 2> targets{&outcome.output, &outcome.errors};
    std::size_t open = streams.size();
    std::array<char, 65536> buffer{};
    while (open > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        const int count = ::poll(streams.data(), streams.size(), static_cast<int>(left.count()));
        if (count < 0 && errno != EINTR)
            return false;
        for (std::size_t index = 0; count > 0 && index < streams.size(); ++index) {
            if (streams[index].fd < 0 || streams[index].revents == 0)
                continue;
            const ssize_t got = ::read(streams[index].fd, buffer.data(), buffer.size());
            if (got > 0) {
                targets[index]->append(buffer.data(), static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            streams[index].fd = -1;
            --open;
        }
    }
    return true;
}

// The child's status once it has ended; none when the deadline came first. A child that closed
// its output usually ends at once, so a short poll costs nothing.
std::optional<int> wait_for_end(ChildGuard& child, Clock::time_point deadline)
{
    while (true) {
        if (std::optional<int> status = child.try_reap())
            return status;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(exit_poll_interval);
    }
}

void record_status(int status, ChildOutcome& outcome)
{
    if (WIFEXITED(status)) {
        outcome.end = ChildEnd::Exited;
        outcome.exit_code = WEXITSTATUS(status);
        return;
    }
    outcome.end = ChildEnd::Signalled;
}

} // namespace

Result<ChildOutcome> run_child(
    std::span<const std::string> arguments, std::string_view input, std::chrono::milliseconds limit)
{
    if (arguments.empty())
        return std::unexpected(CoreError::platform("could not start a program without a name"));
    const Clock::time_point deadline = Clock::now() + limit;
    Pipe input_pipe = PELLIX_TRY(open_pipe());
    Pipe output_pipe = PELLIX_TRY(open_pipe());
    Pipe error_pipe = PELLIX_TRY(open_pipe());

    SpawnSetup setup;
    setup.prepare(input_pipe.read.get(), output_pipe.write.get(), error_pipe.write.get());
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), environ);
    if (spawned != 0) {
        return std::unexpected(
            CoreError::platform(fmt::format("could not start {}: {}", arguments.front(), std::strerror(spawned))));
    }
    // Only the child may hold these ends now, so that its end of output is seen here.
    input_pipe.read.reset();
    output_pipe.write.reset();
    error_pipe.write.reset();

    // Destroyed in reverse order: on any early way out the child is killed and reaped after the
    // feeder has been stopped and joined.
    ChildGuard child(pid);
    std::jthread feeder(
        [&input](std::stop_token stop, Descriptor descriptor) { feed(std::move(descriptor), input, stop); },
        std::move(input_pipe.write));

    ChildOutcome outcome;
    std::optional<int> status;
    if (read_until_closed(output_pipe.read.get(), error_pipe.read.get(), deadline, outcome))
        status = wait_for_end(child, deadline);
    if (!status) {
        child.kill_group();
        feeder.request_stop();
        feeder.join();
        child.reap_blocking();
        outcome.end = ChildEnd::TimedOut;
        return outcome;
    }
    feeder.request_stop();
    feeder.join();
    record_status(*status, outcome);
    return outcome;
}

} // namespace pellix_bridge::platform::process
