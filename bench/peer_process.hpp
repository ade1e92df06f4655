// Runs a benchmark's peer command line and measures it as a whole: wall time, the child's own
// CPU time (user + system, from wait4) and its peak resident size, its standard output thrown away.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellix_bench {

struct PeerRun {
    double seconds = 0;
    double cpu_seconds = 0;
    // The most memory it held at once (ru_maxrss), MiB.
    double peak_rss_mb = 0;
};

// The argv of an exec call: pointers into `arguments`, which must outlive it, and a null.
inline std::vector<char*> argument_vector(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// None when the program cannot be started or does not exit with 0.
inline std::optional<PeerRun> run_peer_process(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv = argument_vector(arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const auto seconds_of = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return PeerRun{std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
        seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

} // namespace pellix_bench
