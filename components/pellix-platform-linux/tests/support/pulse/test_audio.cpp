#include "support/pulse/test_audio.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <numbers>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pellix_platform/pulse/connection.hpp"
#include "pellix_platform/pulse/stream_list.hpp"

extern char** environ;

namespace pellix_platform::pulse::testing {
namespace {

using namespace std::chrono_literals;

// Used both for computing the samples and for pacat's --rate; if the two differed, the pitch would
// shift.
constexpr int tone_rate = 48000;
// Longer than any test listens; pacat ends by itself after it.
constexpr int tone_seconds = 20;

// mkdtemp replaces the six X in place, so the pattern has to be a writable string and holds the
// final path afterwards. An empty path means failure.
std::filesystem::path make_folder(const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// Inherited variables whose name is overridden are left out instead of being followed by a second
// entry, as which of two equal names wins is up to the reader. With PULSE_PROP=a=1 as override, an
// inherited PULSE_PROP=b=2 is dropped; the name ends at the first equals sign.
std::vector<std::string> merged_environment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& o : overrides)
            replaced = replaced || o.substr(0, o.find('=')) == name;
        if (!replaced)
            out.push_back(text);
    }
    out.insert(out.end(), overrides.begin(), overrides.end());
    return out;
}

// The pointers borrow the strings' buffers: texts must outlive the result and stay unchanged. The
// closing null marks the end of the list for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Writes 48,000 * 20 = 960,000 mono samples, 3.84 MB, at half of full scale. The file has no
// header, so rate, format and channel count must be repeated to pacat.
void write_tone(const std::filesystem::path& file, double frequency)
{
    std::vector<float> samples(static_cast<std::size_t>(tone_rate) * tone_seconds);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / tone_rate));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

// pactl ends its answer with a newline, which must not reach the next command: "42\n" becomes
// "42". A failed call and a blank answer both give an empty string.
std::string trimmed(const std::optional<std::string>& text)
{
    if (!text)
        return {};
    const auto end = text->find_last_not_of(" \n");
    return end == std::string::npos ? std::string() : text->substr(0, end + 1);
}

constexpr const char* tone_input_sink = "pellix_test_tone_input";

} // namespace

// Returns void because ASSERT_NE can only be used in such a function.
void require_audio_server()
{
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
        << "PULSE_SERVER is not set: run the tests through scripts/test.sh or scripts/with-test-services.sh, "
           "which start a private audio server";
}

// Copies both lists since the spawn call takes pointers to mutable characters; the copies live
// until it has returned. The child reads from /dev/null, so it cannot take input from the
// terminal.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = merged_environment(environment);
    std::vector<char*> arg_pointers = pointers(arguments);
    std::vector<char*> env_pointers = pointers(variables);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (posix_spawnp(&m_pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env_pointers.data()) != 0)
        m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    stop();
}

// The check matters beyond saving work: kill with pid 0 would signal the whole process group, the
// tests included. waitpid blocks until the child has ended and reaps it. Setting the pid to 0 lets
// the destructor run after an explicit stop.
void ChildProcess::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = 0;
}

TonePlayer::TonePlayer(const Options& options)
    : m_folder(make_folder("pellix-tone-"))
{
    if (m_folder.empty())
        return;
    const std::filesystem::path file = m_folder / "tone.raw";
    write_tone(file, options.frequency);
    std::vector<std::string> argv = {"pacat", "--playback", "--raw", "--format=float32le",
        "--rate=" + std::to_string(tone_rate), "--channels=1", "--stream-name=tone"};
    // The client's properties alone would not do: pacat gives the stream properties of its own
    // (its name), and the stream's win over the client's.
    std::string client_properties;
    // Each property goes to the stream as an option and to the client through PULSE_PROP, there
    // joined by spaces: "a=1" and "b=2" become "a=1 b=2".
    for (const std::string& property : options.properties) {
        argv.push_back("--property=" + property);
        client_properties += (client_properties.empty() ? "" : " ") + property;
    }
    if (!options.sink.empty())
        argv.push_back("--device=" + options.sink);
    argv.push_back(file.string());
    std::vector<std::string> environment;
    if (!client_properties.empty())
        environment.push_back("PULSE_PROP=" + client_properties);
    m_process.emplace(argv, environment);
}

// The player is stopped before its file is removed. The error code keeps remove_all from throwing
// out of a destructor.
TonePlayer::~TonePlayer()
{
    m_process.reset();
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

// Returns what pactl wrote to its standard output, or nullopt if it could not be started, was
// killed or exited with an error. An empty string is thus a success without output.
std::optional<std::string> pactl(const std::vector<std::string>& arguments)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return std::nullopt;
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> arg_pointers = pointers(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "pactl", &actions, nullptr, arg_pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // As long as this process held the writing end open, read would never report the end of the
    // output.
    close(pipe_ends[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    // Waiting comes after reading: a child with more output than the pipe holds would block on
    // writing and never exit.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// Asks every 20 ms for a stream whose owner has this pid. The deadline is set before connecting,
// so time spent there counts against the bound. A failed query ends the wait at once.
std::optional<std::uint32_t> wait_for_sink_input(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto connection = Connection::connect("pellix-test-watch", 5s);
    if (!connection)
        return std::nullopt;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto inputs = sink_inputs(**connection, deadline);
        if (!inputs)
            return std::nullopt;
        for (const SinkInput& input : *inputs) {
            if (input.owner.process_id == pid)
                return input.index;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

PrivateAudioServer::PrivateAudioServer()
    : m_folder(make_folder("pellix-pulse-"))
{
    if (m_folder.empty())
        return;
    std::filesystem::create_directories(m_folder / "state");
    const std::string socket = (m_folder / "native").string();
    // With -n the default start-up script is skipped, so the server has just the two modules named
    // here. The socket, runtime and state paths lie in the temporary folder, away from any server
    // the user runs.
    m_process.emplace(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
            "--log-target=stderr", "--log-level=error", "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
            "-L", "module-null-sink sink_name=private_null"},
        std::vector<std::string>{
            "PULSE_RUNTIME_PATH=" + m_folder.string(), "PULSE_STATE_PATH=" + (m_folder / "state").string()});
    const std::string address = "unix:" + socket;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ignored;
        // The socket's existence does not yet prove that the server answers, so a client connects
        // as well. m_address is set only after that succeeds. PULSE_SERVER points to this server
        // for the probe alone and is restored on leaving the block.
        if (std::filesystem::exists(socket, ignored)) {
            ScopedEnvironment server("PULSE_SERVER", address);
            if (Connection::connect("pellix-test-probe", 1s)) {
                m_address = address;
                return;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
}

// The server goes first, as its socket and state lie in the folder.
PrivateAudioServer::~PrivateAudioServer()
{
    stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

void PrivateAudioServer::stop()
{
    if (m_process)
        m_process->stop();
}

// The present default source is noted before it is changed, for the destructor to restore.
// load-module prints the new module's index, which is needed to unload it. Without a frequency
// nothing plays into the sink, and the input is silent.
ToneInput::ToneInput(std::optional<double> frequency)
{
    m_previous_source = trimmed(pactl({"get-default-source"}));
    m_module = trimmed(pactl({"load-module", "module-null-sink", std::string("sink_name=") + tone_input_sink}));
    if (m_module.empty())
        return;
    if (frequency)
        play(*frequency);
    m_ready = pactl({"set-default-source", std::string(tone_input_sink) + ".monitor"}).has_value();
}

// The old default comes back while the module still exists, and the tone stops before its sink is
// unloaded.
ToneInput::~ToneInput()
{
    if (!m_previous_source.empty())
        pactl({"set-default-source", m_previous_source});
    m_tone.reset();
    if (!m_module.empty())
        pactl({"unload-module", m_module});
}

// A silent input has no tone to check; a tone whose player failed to start has pid 0.
bool ToneInput::ready() const
{
    return m_ready && (!m_tone || m_tone->pid() != 0);
}

// Ends the tone before starting the new one, so the two never mix in the sink.
void ToneInput::play(double frequency)
{
    m_tone.reset();
    m_tone.emplace(TonePlayer::Options{.frequency = frequency, .properties = {}, .sink = tone_input_sink});
}

// No value means the variable is unset for the object's lifetime. The old value is copied, because
// the pointer from getenv may not survive the setenv that follows.
ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name))
{
    if (const char* old = std::getenv(m_name.c_str()))
        m_old = old;
    if (value)
        setenv(m_name.c_str(), value->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

// An empty m_old means the variable did not exist before, which differs from having been set to an
// empty text. Nested objects for one name must end in reverse order to restore the first value.
ScopedEnvironment::~ScopedEnvironment()
{
    if (m_old)
        setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

} // namespace pellix_platform::pulse::testing
