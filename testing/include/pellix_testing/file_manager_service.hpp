#pragma once

// A private session bus (dbus-daemon through GIO's GTestDBus), named by DBUS_SESSION_BUS_ADDRESS
// while it lives, and on it, when asked, a stand-in file manager: org.freedesktop.FileManager1 at
// /org/freedesktop/FileManager1, whose ShowItems records the URIs it is given and does nothing
// else.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace pellix_testing {

class PrivateSessionBus {
public:
    static std::expected<std::unique_ptr<PrivateSessionBus>, std::string> start();
    // Ends the file manager, then the bus; DBUS_SESSION_BUS_ADDRESS is as it was before.
    ~PrivateSessionBus();

    const std::string& address() const;

    // Owns org.freedesktop.FileManager1 on the bus from now on.
    std::expected<void, std::string> serve_file_manager();

    // The URI lists of the ShowItems calls so far, once `count` have come or `bound` passed.
    std::vector<std::vector<std::string>> wait_for_shown(
        std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(20)) const;

    struct State;

private:
    explicit PrivateSessionBus(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace pellix_testing
