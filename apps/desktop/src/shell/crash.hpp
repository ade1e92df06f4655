#pragma once

// Crash entries. A panic appends "<local time> PANIC on thread '<name>': panicked at
// <file>:<line>:<column>:\n<message>\n<backtrace>\n" to the log file through a handle of its own,
// written in one piece, so entries of threads panicking at once land whole. A panic ends its
// thread only (threads of spawn_named); on the main thread it ends the process with status 101.
// Fatal signals write a shorter entry through a descriptor opened at start, then end the process
// as the signal would.

#include <filesystem>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>

namespace pellix_desktop_lib::shell {

// Thrown by panic() on a worker thread, caught by spawn_named's wrapper; never caught elsewhere.
struct Panic {};

// Where entries go, set once at start before any thread is spawned. Opens the descriptor the
// fatal-signal handler writes through and installs that handler and std::set_terminate's.
void install_crash_handlers(const std::filesystem::path& log_path);

// This thread's full name for crash entries (Linux keeps only 15 bytes of it for the system).
void set_thread_name(std::string_view name);
// The name set here; "main" for the unnamed main thread, "unnamed" for any other.
std::string thread_name();

[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Starts `body` on a thread named `name`. An escaping exception is recorded as a panic located at
// the call of spawn_named and ends that thread alone.
std::thread spawn_named(
    std::string name, std::function<void()> body, std::source_location where = std::source_location::current());

// "2026-01-02T04:04:05.5+01:00": local time with its offset; the fraction in groups of three
// digits as needed, none when zero.
std::string local_rfc3339(std::int64_t unix_seconds, std::uint32_t nanoseconds, long utc_offset_seconds);

} // namespace pellix_desktop_lib::shell
