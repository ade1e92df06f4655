/*
 * Gives a test an X server of its own, Xvfb, with openbox as window manager on request, and stops
 * both when the owning object is destroyed. Xvfb chooses the display number and reports it through
 * a pipe, so the caller need not find a free one. Readiness of the window manager is judged by its
 * effect: a probe window is mapped and must turn up in the root's client list. The same wait
 * serves callers with windows of their own. Process ids move with the object, and -1 stands for
 * nothing to stop.
 */
#include "pellix_testing/private_display.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace pellix_testing {
namespace {

// Applies to each wait for a byte of the display number, and separately to the window manager's
// takeover.
constexpr auto start_bound = std::chrono::seconds(10);

void stop_child(pid_t pid)
{
    // Zero or a negative id would make kill signal a whole group of processes, so such values mean
    // that there is no child.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Blocks until the child has exited and is reaped, starting again when a signal interrupts the
    // wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Spawns `argv` with stdout and stderr on /dev/null and `inherited` as descriptor 3 when given.
pid_t spawn_quiet(std::vector<std::string> argv, std::vector<std::string> environment, int inherited = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The copy made by dup2 lacks the close-on-exec flag, so descriptor 3 reaches the program
    // while the pipe's original ends close at exec.
    if (inherited >= 0)
        posix_spawn_file_actions_adddup2(&actions, inherited, 3);
    std::vector<char*> arguments;
    // The pointers refer to the by-value parameters, which stay alive and unchanged until the
    // spawn call has returned.
    for (std::string& argument : argv)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (std::string& variable : environment)
        variables.push_back(variable.data());
    variables.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number instead of setting errno, so zero is the only success.
    return spawned == 0 ? pid : -1;
}

std::vector<std::string> environment_with_display(const std::string& display)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // The old entry is left out rather than followed by a second one, since a lookup might
        // find the first. The "=" in the prefix spares longer names that begin the same way.
        if (!std::string_view(*variable).starts_with("DISPLAY="))
            environment.emplace_back(*variable);
    }
    environment.push_back("DISPLAY=" + display);
    return environment;
}

// The display number Xvfb writes to its -displayfd descriptor, or an empty text.
std::string read_display_number(int descriptor)
{
    std::string number;
    char byte = 0;
    pollfd watched{descriptor, POLLIN, 0};
    const int bound_ms = static_cast<int>(std::chrono::milliseconds(start_bound).count());
    // Reads byte by byte up to the newline: "99" and a newline give "99". A timeout, an error or
    // the end of the pipe stops the loop without a newline, and the partial number is thrown away.
    while (poll(&watched, 1, bound_ms) == 1 && read(descriptor, &byte, 1) == 1 && byte != '\n')
        number.push_back(byte);
    return byte == '\n' ? number : std::string();
}

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

using Reply = std::unique_ptr<void, decltype(&std::free)>;

// Whether the root's _NET_CLIENT_LIST holds `window`.
bool listed_as_client(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t client_list, xcb_window_t window)
{
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, client_list, XCB_ATOM_WINDOW, 0, 1u << 16), nullptr);
    Reply owned(reply, &std::free);
    // A root without the property answers with format 0, which counts as not listed.
    if (reply == nullptr || reply->format != 32)
        return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    // The length comes in bytes: 12 bytes hold 3 windows.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / sizeof(xcb_window_t);
    return std::find(windows, windows + count, window) != windows + count;
}

// Waits up to `bound` for the root's _NET_CLIENT_LIST to hold `window`.
bool wait_listed(xcb_connection_t* connection, xcb_window_t window, std::chrono::milliseconds bound)
{
    constexpr std::string_view name = "_NET_CLIENT_LIST";
    // The zero asks the server to create the atom if needed, so the wait can begin before a window
    // manager has set the property.
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.data()), nullptr);
    Reply owned_atom(atom, &std::free);
    if (atom == nullptr)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Looks before it checks the deadline, so even a zero bound gets one look.
    while (!listed_as_client(connection, root, atom->atom, window)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether a window manager on `display` manages a window mapped now, within half a second. A
// window manager that announces itself may not manage windows yet; one that does is ready.
bool window_manager_manages(const std::string& display)
{
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(display.c_str(), nullptr));
    // xcb_connect returns an object even on failure, so the error is asked for here and the object
    // is released either way.
    if (xcb_connection_has_error(connection.get()) != 0)
        return false;
    xcb_connection_t* raw = connection.get();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(raw)).data;
    xcb_window_t probe = xcb_generate_id(raw);
    // The probe needs no explicit destruction: the server removes a client's windows when its
    // connection closes at the end of this function.
    xcb_create_window(raw, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, 0, nullptr);
    xcb_map_window(raw, probe);
    xcb_flush(raw);
    return wait_listed(raw, probe, std::chrono::milliseconds(500));
}

} // namespace

std::expected<PrivateDisplay, std::string> PrivateDisplay::start(std::vector<std::string> server_options)
{
    int display_pipe[2];
    if (pipe2(display_pipe, O_CLOEXEC) != 0)
        return std::unexpected("pipe failed");
    std::vector<std::string> argv{
        "Xvfb", "-displayfd", "3", "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), server_options.begin(), server_options.end());
    pid_t server = spawn_quiet(std::move(argv), environment_with_display(""), display_pipe[1]);
    ::close(display_pipe[1]);
    // The parent's write end is closed by now, so if Xvfb dies the read meets the end of the pipe
    // at once instead of waiting out the bound.
    std::string number = server > 0 ? read_display_number(display_pipe[0]) : std::string();
    ::close(display_pipe[0]);
    if (number.empty()) {
        stop_child(server);
        return std::unexpected("Xvfb did not start");
    }
    return PrivateDisplay(server, ":" + number);
}

std::expected<PrivateDisplay, std::string> PrivateDisplay::start_with_window_manager(
    std::vector<std::string> server_options)
{
    auto started = start(std::move(server_options));
    if (!started)
        return started;
    // Owned by a local object from here on, so each early return below stops the server, and
    // openbox if it was spawned.
    PrivateDisplay display = std::move(*started);
    display.m_window_manager = spawn_quiet({"openbox", "--sm-disable"}, environment_with_display(display.m_name));
    if (display.m_window_manager <= 0)
        return std::unexpected("cannot start openbox");
    const auto deadline = std::chrono::steady_clock::now() + start_bound;
    // Each round uses a new connection and a new probe and can itself take half a second, so the
    // total may run a little past the bound.
    while (!window_manager_manages(display.m_name)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::unexpected("openbox did not take over the screen of " + display.m_name);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return display;
}

// The source is left with -1 for both processes, so its destructor stops nothing.
PrivateDisplay::PrivateDisplay(PrivateDisplay&& other) noexcept
    : m_server(std::exchange(other.m_server, -1))
    , m_window_manager(std::exchange(other.m_window_manager, -1))
    , m_name(std::move(other.m_name))
{
}

PrivateDisplay::~PrivateDisplay()
{
    // The window manager goes first, while the display it is connected to still exists.
    stop_child(std::exchange(m_window_manager, -1));
    stop_child(std::exchange(m_server, -1));
}

// False means either that the display could not be reached or that the window was not listed in
// time.
bool wait_until_managed(const std::string& display, std::uint32_t window, std::chrono::milliseconds bound)
{
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(display.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return false;
    return wait_listed(connection.get(), window, bound);
}

} // namespace pellix_testing
