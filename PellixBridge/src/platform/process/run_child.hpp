#pragma once

// Runs another program as a child process, from an argument vector and never through a shell, with
// a time limit. The child's standard input is fed from a thread of its own while this thread reads
// its standard output and error, so neither side can block the other on a full pipe. The child
// leads a process group of its own, so that a pipeline it starts (Apertium is a shell script that
// runs several programs) is killed with it. When the call returns, the feeding thread has been
// joined and the child reaped, whatever happened.

#include <chrono>
#include <span>
#include <string>

#include "pellix_core/result.hpp"

namespace pellix_bridge::platform::process {

enum class ChildEnd {
    Exited,
    // Ended by a signal it did not ask for (a crash, or someone else's kill).
    Signalled,
    // Still running at the time limit; it was killed.
    TimedOut,
};

struct ChildOutcome {
    ChildEnd end = ChildEnd::Exited;
    // The exit status when it exited; otherwise 0.
    int exit_code = 0;
    std::string output;
    std::string errors;
};

// Runs `arguments[0]`, looked up on PATH, with the arguments given (the first one is the program's
// name). Platform error "could not start {program}: {reason}" when it cannot be started, nothing
// having been left running. `input` may be empty: the child then reads end of file at once.
pellix_core::Result<ChildOutcome> run_child(
    std::span<const std::string> arguments, std::string_view input, std::chrono::milliseconds limit);

} // namespace pellix_bridge::platform::process
