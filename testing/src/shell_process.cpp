/*
 * Starts the shell program in a folder of its own, follows its log and exit status, and finds its
 * windows on an X display by their role. Home and XDG variables point into that folder, and
 * standard error goes to a file there, so a test can read both afterwards. A child can be reaped
 * only once, so the status is stored when waitpid first delivers it, and later questions about the
 * process are answered from the stored value. The window functions stand apart from the process:
 * each look opens its own X connection, and the waits repeat such looks until a deadline.
 */
#include "pellix_testing/shell_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace pellix_testing {
namespace {

// A file that cannot be opened reads as empty text, so a log that does not exist yet needs no
// special case.
std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Removes existing entries of that name before adding the new one, so no duplicate is left.
// Without a value it only removes.
void set_variable(std::vector<std::string>& environment, std::string_view name, const std::optional<std::string>& value)
{
    std::erase_if(environment, [&](const std::string& entry) {
        // The size check keeps the index in range, and the test for "=" keeps HOME from matching
        // an entry such as HOMEPAGE=x.
        return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
    });
    if (value)
        environment.push_back(std::string(name) + "=" + *value);
}

// A death by signal becomes 128 plus its number, as shells report it: SIGTERM, 15, gives 143.
int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// XCB allocates replies with malloc, so they are released with free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.data()), nullptr), &std::free);
    // A failed request gives no reply and turns into XCB_ATOM_NONE.
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string text_property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr), &std::free);
    // Only properties made of bytes count as text. A missing property has format 0 and gives an
    // empty string.
    if (!reply || reply->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
        static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// Searches the window tree depth first. A window manager may wrap a client window in frames of its
// own, so looking at the root's direct children alone would miss it.
void collect(xcb_connection_t* connection, xcb_window_t root, xcb_window_t parent, xcb_atom_t role_atom,
    std::string_view role, int depth, std::vector<RoleWindow>& found)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr), &std::free);
    // Depth 0 looks at the root's children and depth 3 is the last one searched, so windows up to
    // four levels below the root are found. A missing reply means that the window could not be
    // queried, for instance because it has just gone.
    if (!tree || depth > 3)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        const xcb_window_t child = children[i];
        if (text_property(connection, child, role_atom) == role) {
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, child), nullptr), &std::free);
            // The geometry's position is relative to the parent, so the window's origin is
            // translated to the root: a borderless client at (4, 20) in a frame at (100, 50) is
            // reported at (104, 70).
            Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(connection,
                xcb_translate_coordinates(connection, child, root, 0, 0), nullptr), &std::free);
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(connection,
                xcb_get_window_attributes(connection, child), nullptr), &std::free);
            // The window can disappear between these requests, and one with a missing reply is
            // left out.
            if (geometry && place && attributes)
                found.push_back({child, place->dst_x, place->dst_y, geometry->width, geometry->height,
                    attributes->map_state == XCB_MAP_STATE_VIEWABLE});
            // Windows inside a match are not searched.
            continue;
        }
        collect(connection, root, child, role_atom, role, depth + 1, found);
    }
}

} // namespace

std::expected<ShellProcess, std::string> ShellProcess::start(const std::filesystem::path& root, const ShellStart& options)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.emplace_back(*variable);
    for (std::string_view folder : {"home", "state", "data", "config", "cache"}) {
        std::error_code ignored;
        std::filesystem::create_directories(root / folder, ignored);
    }
    set_variable(environment, "HOME", (root / "home").string());
    set_variable(environment, "XDG_STATE_HOME", (root / "state").string());
    set_variable(environment, "XDG_DATA_HOME", (root / "data").string());
    set_variable(environment, "XDG_CONFIG_HOME", (root / "config").string());
    set_variable(environment, "XDG_CACHE_HOME", (root / "cache").string());
    // Without a display the variable is removed, so the child does not pick up the one inherited
    // from the test run.
    set_variable(environment, "DISPLAY", options.display.empty() ? std::nullopt : std::optional(options.display));
    // Applied last, so an entry here replaces a value set above.
    for (const auto& [name, value] : options.environment)
        set_variable(environment, name, value);

    std::string program = PELLIX_SHELL_PATH;
    std::vector<std::string> given = options.arguments;
    // argv needs mutable characters, hence the local copies. These strings must not change after
    // their addresses are taken.
    std::vector<char*> arguments{program.data()};
    for (std::string& argument : given)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    // Built before the fork, because allocating memory is not allowed in the child.
    std::vector<char*> variables;
    for (std::string& variable : environment)
        variables.push_back(variable.data());
    variables.push_back(nullptr);
    const std::string errors = (root / "stderr.txt").string();
    // Opened in the parent, where a failure can still be reported as text. The descriptor closes
    // at exec, but its copy on standard error stays open.
    const int error_file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (error_file < 0)
        return std::unexpected("cannot create " + errors);
    // Happens before the fork, so the child finds the folder already open to its user. The option
    // adds permissions and removes none.
    if (options.user)
        std::filesystem::permissions(root, std::filesystem::perms::all, std::filesystem::perm_options::add);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        const int null_input = ::open("/dev/null", O_RDWR);
        ::dup2(null_input, STDIN_FILENO);
        ::dup2(null_input, STDOUT_FILENO);
        ::dup2(error_file, STDERR_FILENO);
        // The group changes first, because after setuid the process may no longer have the right
        // to change it. Exit code 126 reports a failure here and 127 a failed exec; start itself
        // has succeeded in both cases, and the code shows up in wait_for_exit.
        if (options.user && (::setgid(*options.user) != 0 || ::setuid(*options.user) != 0))
            ::_exit(126);
        ::execve(arguments[0], arguments.data(), variables.data());
        ::_exit(127);
    }
    ::close(error_file);
    if (pid < 0)
        return std::unexpected("fork failed");
    return ShellProcess(pid, root);
}

// The source keeps -1 as its process id, so its destructor does not stop the process that has
// moved.
ShellProcess::ShellProcess(ShellProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_status(other.m_status)
    , m_root(std::move(other.m_root))
{
}

ShellProcess::~ShellProcess()
{
    // A process whose status is stored has been reaped already and needs no signal.
    if (m_pid > 0 && !m_status)
        terminate();
}

// Lies below the folder that start hands to the program as XDG_STATE_HOME.
std::filesystem::path ShellProcess::log_path() const { return m_root / "state" / "Pellix" / "pellix.log"; }

std::string ShellProcess::log() const { return read_all(log_path()); }

std::string ShellProcess::standard_error() const { return read_all(m_root / "stderr.txt"); }

bool ShellProcess::wait_for_log(std::string_view text, std::chrono::milliseconds bound) const
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Reads the whole log again in each round, so text written before the call counts as well.
    while (log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Empty when the process is still running at the deadline; otherwise the stored status, which
// repeated calls return without asking the system again.
std::optional<int> ShellProcess::wait_for_exit(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!m_status) {
        int status = 0;
        // WNOHANG makes this return 0 at once while the child runs, which leaves the time limit to
        // the loop.
        const pid_t waited = ::waitpid(m_pid, &status, WNOHANG);
        if (waited == m_pid) {
            m_status = decode_status(status);
            break;
        }
        // An error other than an interruption will not go away by waiting, so the loop ends
        // without a status.
        if (waited < 0 && errno != EINTR)
            break;
        // Checked after waitpid, so a bound of zero still asks once. running depends on that.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
}

// Not a pure query: if the process has ended, this reaps it and stores its status.
bool ShellProcess::running() { return !wait_for_exit(std::chrono::milliseconds(0)); }

std::optional<int> ShellProcess::terminate()
{
    // After reaping, the system may give the same id to another process, so a stored status must
    // prevent any signal.
    if (m_status || m_pid <= 0)
        return m_status;
    ::kill(m_pid, SIGTERM);
    // Allows ten seconds for an orderly exit before SIGKILL, so the whole call can take about
    // twenty.
    if (auto status = wait_for_exit(std::chrono::seconds(10)))
        return status;
    ::kill(m_pid, SIGKILL);
    return wait_for_exit(std::chrono::seconds(10));
}

// An unreachable display gives the same empty list as one without a matching window.
std::vector<RoleWindow> windows_with_role(const std::string& display, std::string_view role)
{
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(display.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return {};
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    std::vector<RoleWindow> found;
    collect(connection.get(), screen->root, screen->root, atom(connection.get(), "WM_WINDOW_ROLE"), role, 0, found);
    return found;
}

std::expected<RoleWindow, std::string> wait_for_role(
    const std::string& display, std::string_view role, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        std::vector<RoleWindow> viewable;
        for (const RoleWindow& window : windows_with_role(display, role)) {
            if (window.viewable)
                viewable.push_back(window);
        }
        // Exactly one viewable window ends the wait. None or several keep it going, and the last
        // count goes into the error text.
        if (viewable.size() == 1)
            return viewable.front();
        if (std::chrono::steady_clock::now() >= deadline)
            return std::unexpected(std::to_string(viewable.size()) + " viewable windows of role " + std::string(role));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::expected<void, std::string> wait_for_no_viewable_role(
    const std::string& display, std::string_view role, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        bool any = false;
        for (const RoleWindow& window : windows_with_role(display, role))
            any = any || window.viewable;
        // Windows that still exist but are no longer viewable do not hold up the wait.
        if (!any)
            return {};
        if (std::chrono::steady_clock::now() >= deadline)
            return std::unexpected("a window of role " + std::string(role) + " stays viewable");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Asks the window to close the way a window manager does for its close button. The program
// receives a message and decides itself how to respond.
std::expected<void, std::string> send_delete_window(const std::string& display, std::uint32_t window)
{
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(display.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return std::unexpected("cannot connect to " + display);
    // It is sent with an empty event mask, which makes the server deliver it to the client that
    // created the window.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 marks the data as 32-bit values: the protocol's atom comes first, then a
    // timestamp.
    event.format = 32;
    event.window = window;
    event.type = atom(connection.get(), "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection.get(), "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Waited for before the connection goes: a server that sees the hang-up before it reads the
    // request drops it, which a loaded machine makes likely.
    const auto cookie = xcb_send_event_checked(
        connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection.get(), cookie), &std::free);
        error)
        return std::unexpected("the close request failed with X error " + std::to_string(error->error_code));
    // Success means that the server accepted the message, not that the window has closed;
    // wait_for_no_viewable_role can wait for that.
    return {};
}

} // namespace pellix_testing
