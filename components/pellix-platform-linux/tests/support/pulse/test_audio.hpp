#pragma once

// Real audio clients and servers for the tests: tones played by pacat processes with the client
// properties a test gives them, pactl commands, and a private server a test may stop. Tests that
// need the server of scripts/test.sh fail, never skip, when it is not there.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pellix_platform::pulse::testing {

// Fails the calling test (a gtest fatal failure) when PULSE_SERVER is not set.
void require_audio_server();

// An address at which no audio server listens.
inline constexpr const char* absent_audio_server = "unix:/nonexistent/pellix-test/native";

// A child process started with an argument vector (no shell), stopped by its pid.
class ChildProcess {
public:
    // `environment` entries "NAME=value" replace or add to ours.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // 0 when the process could not be started.
    pid_t pid() const { return m_pid; }
    // Ends it (SIGTERM) and reaps it; nothing when it is gone already.
    void stop();

private:
    pid_t m_pid = 0;
};

// A mono sine played into a sink by a pacat process of its own, for as long as the object lives.
class TonePlayer {
public:
    struct Options {
        double frequency = 440.0;
        // "key=value" client and stream properties: {"application.process.binary=zoom"}.
        std::vector<std::string> properties;
        // Empty: the default sink.
        std::string sink;
    };
    explicit TonePlayer(const Options& options);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    pid_t pid() const { return m_process ? m_process->pid() : 0; }

private:
    std::filesystem::path m_folder;
    std::optional<ChildProcess> m_process;
};

// pactl with these arguments; its standard output, or none when it failed.
std::optional<std::string> pactl(const std::vector<std::string>& arguments);

// The index of a sink input that process `pid` plays, once the server lists one; none after `bound`.
std::optional<std::uint32_t> wait_for_sink_input(pid_t pid, std::chrono::milliseconds bound);

// An audio server of the test's own with one null sink, that the test may stop under a capture.
class PrivateAudioServer {
public:
    PrivateAudioServer();
    ~PrivateAudioServer();
    PrivateAudioServer(const PrivateAudioServer&) = delete;
    PrivateAudioServer& operator=(const PrivateAudioServer&) = delete;

    // Empty when the server did not come up.
    const std::string& address() const { return m_address; }
    void stop();

private:
    std::filesystem::path m_folder;
    std::optional<ChildProcess> m_process;
    std::string m_address;
};

// A default input that carries a tone: the monitor of a null sink of the test's own, into which
// the tone plays. Undone when it goes, default and sink both. With no frequency the input stays
// silent until play().
class ToneInput {
public:
    explicit ToneInput(std::optional<double> frequency = 440.0);
    ~ToneInput();
    ToneInput(const ToneInput&) = delete;
    ToneInput& operator=(const ToneInput&) = delete;

    // Whether the input is the default and its tone (if one was asked for) plays.
    bool ready() const;
    // Starts the tone now, replacing any that plays.
    void play(double frequency);
    const TonePlayer& tone() const { return *m_tone; }

private:
    std::string m_previous_source;
    std::string m_module;
    std::optional<TonePlayer> m_tone;
    bool m_ready = false;
};

// Sets or removes one environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace pellix_platform::pulse::testing
