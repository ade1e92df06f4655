#pragma once

// The real `pellix` executable started for a test: its HOME and XDG folders fresh under a folder
// of the test's, on the X display the test names, its standard error kept in a file. The
// destructor ends it (SIGTERM, then SIGKILL) if the test has not.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace pellix_testing {

struct ShellStart {
    std::string display; // DISPLAY; empty removes it
    // Set (a value) or removed (none) after the fresh folders are in place.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // Runs the process as this user and group (the test runs as root), for cases such as a user
    // the user database does not know.
    std::optional<uid_t> user;
    // After the program's name, such as "--test-endpoint=<file>".
    std::vector<std::string> arguments = {};
};

class ShellProcess {
public:
    // `root` holds home/, state/, data/, config/, cache/ and the standard error file.
    static std::expected<ShellProcess, std::string> start(const std::filesystem::path& root, const ShellStart& options);

    ShellProcess(ShellProcess&& other) noexcept;
    ShellProcess& operator=(ShellProcess&&) = delete;
    ~ShellProcess();

    pid_t pid() const { return m_pid; }
    // state/Pellix/pellix.log under the root.
    std::filesystem::path log_path() const;
    std::string log() const;
    std::string standard_error() const;

    // Whether the log holds `text` within `bound`.
    bool wait_for_log(std::string_view text, std::chrono::milliseconds bound) const;
    // The exit status, or 128 + the signal that ended it; none when it still runs after `bound`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds bound);
    bool running();
    // SIGTERM, then the exit status as wait_for_exit gives it (SIGKILL after ten seconds).
    std::optional<int> terminate();

private:
    ShellProcess(pid_t pid, std::filesystem::path root)
        : m_pid(pid)
        , m_root(std::move(root))
    {
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::filesystem::path m_root;
};

// The top-level windows of `display` whose WM_WINDOW_ROLE is `role`, as X sees them: position
// relative to the root, size, and whether they are viewable.
struct RoleWindow {
    std::uint32_t id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};
std::vector<RoleWindow> windows_with_role(const std::string& display, std::string_view role);

// Waits until exactly one window of `role` is viewable (or, with `viewable` false, none is).
std::expected<RoleWindow, std::string> wait_for_role(
    const std::string& display, std::string_view role, std::chrono::milliseconds bound);
std::expected<void, std::string> wait_for_no_viewable_role(
    const std::string& display, std::string_view role, std::chrono::milliseconds bound);

// Sends WM_DELETE_WINDOW as a window manager's close button does.
std::expected<void, std::string> send_delete_window(const std::string& display, std::uint32_t window);

} // namespace pellix_testing
