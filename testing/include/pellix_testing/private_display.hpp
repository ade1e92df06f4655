#pragma once

// An X server of the test's own, with a window manager on it for behaviour that only shows under
// one (reparenting, _NET_CLIENT_LIST, EWMH requests), or bare for changes no other test may see
// (monitors). The shared test server stays without one, since a window manager there would change
// every other test's windows.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <sys/types.h>

namespace pellix_testing {

class PrivateDisplay {
public:
    // Starts Xvfb (1280 × 720) on a free display, without a window manager, with `server_options`
    // added to its command line (such as {"-extension", "RANDR"}): for cases that change or shape
    // the server itself, such as its monitors.
    static std::expected<PrivateDisplay, std::string> start(std::vector<std::string> server_options = {});
    // Starts Xvfb on a free display and openbox on it, and waits until openbox manages the screen.
    // `server_options` as for start(); a later "-screen 0 WxHxD" replaces the default size.
    static std::expected<PrivateDisplay, std::string> start_with_window_manager(
        std::vector<std::string> server_options = {});

    PrivateDisplay(PrivateDisplay&& other) noexcept;
    PrivateDisplay& operator=(PrivateDisplay&&) = delete;
    // Ends the window manager, then the server.
    ~PrivateDisplay();

    // The DISPLAY value, as ":N".
    const std::string& name() const { return m_name; }

private:
    PrivateDisplay(pid_t server, std::string name)
        : m_server(server)
        , m_name(std::move(name))
    {
    }

    pid_t m_server = -1;
    pid_t m_window_manager = -1;
    std::string m_name;
};

// Waits until the window manager of `display` lists `window` in the root's _NET_CLIENT_LIST, as
// it does once it manages the window; false after `bound`.
bool wait_until_managed(const std::string& display, std::uint32_t window, std::chrono::milliseconds bound);

} // namespace pellix_testing
