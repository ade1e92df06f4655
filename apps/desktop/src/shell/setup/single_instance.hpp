#pragma once

// One running Pellix per data folder. The first start holds an exclusive lock on "pellix.lock"
// in the data folder for the life of the process and listens on the Unix socket "pellix.sock"
// beside it; a later start on the same folder finds the lock taken, asks the first over the
// socket to show its main window, and ends. Two instances would otherwise recover the same
// bundles at once and write the same library and settings.
//
// The socket lives in the data folder (0700), so only its owner reaches it. A request is one
// line, "show", answered "ok" once the show was asked for.
//
// Threads: the holder answers on a thread of its own ("pellix-instance"), which calls `on_show`;
// destroying the holder stops that thread and releases the lock.

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <variant>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::shell::setup {

inline constexpr std::string_view instance_lock_file = "pellix.lock";
inline constexpr std::string_view instance_socket_file = "pellix.sock";

class InstanceHolder {
public:
    ~InstanceHolder();
    InstanceHolder(const InstanceHolder&) = delete;
    InstanceHolder& operator=(const InstanceHolder&) = delete;

    // The lock, the socket and the thread that answers on it.
    struct Listener;

private:
    friend struct InstanceAccess;

    explicit InstanceHolder(std::unique_ptr<Listener> listener);

    std::unique_ptr<Listener> m_listener;
};

// Another process holds the folder; it was asked to show its main window (`reached` false when
// it did not answer within two seconds).
struct AnotherInstance {
    bool reached = false;
};

using InstanceClaim = std::variant<std::unique_ptr<InstanceHolder>, AnotherInstance>;

// Takes the folder (which must exist) for this process, or asks its holder to show itself. Io
// errors of the lock file or the socket.
[[nodiscard]] pellix_core::Result<InstanceClaim> claim_instance(
    const std::filesystem::path& data_dir, std::function<void()> on_show);

} // namespace pellix_desktop_lib::shell::setup
