#pragma once

// The update service: it looks at the release feed, keeps the one update found, downloads and
// installs it, and restarts into it. Its whole outward face is the UpdateStatus: every change is
// stored, sent as "update-changed" and handed to the menu-bar item's listener.
//
// Threads: every member may be called from any thread. Checking, downloading and installing
// block the caller for the network and the disk, so callers run them on blocking tasks. One
// piece of that work runs at a time: the test and the claim are one step under "updates lock",
// and whoever finds work running, or an installed update waiting for its restart, gets the
// current status and starts nothing. The locks are held only to copy or replace a value, never
// across the network, an emission or a listener.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pellix_core/result.hpp"
#include "pellix_core/sync/named_mutex.hpp"
#include "tray/update_row.hpp"
#include "updates/https_get.hpp"
#include "updates/release_feed.hpp"
#include "updates/semantic_version.hpp"
#include "updates/update_status.hpp"

namespace pellix_desktop_lib::updates {

inline constexpr std::string_view log_target = "pellix_desktop_lib::updates";
inline constexpr std::string_view no_update_waiting = "No update is waiting to be installed.";
inline constexpr std::string_view stop_recording_first = "Stop the recording before restarting to update.";

struct UpdaterSettings {
    SemanticVersion running_version;
    // None: this build has no release feed, the status stays disabled and nothing is fetched.
    std::optional<std::string> feed_url;
    // The 152-character configured key; empty or unreadable fails every installation.
    std::string public_key;
    std::string platform = std::string(this_platform);
    HttpsOptions feed_options;
    // Packages up to 1 GiB.
    HttpsOptions package_options = HttpsOptions::with_cap(std::uint64_t{1} << 30);
};

struct UpdateServices {
    // Sends "update-changed" to the web interface.
    std::function<pellix_core::Result<void>(const UpdateStatus&)> emit{};
    // Whether the recorder is idle (not recording, paused or finishing).
    std::function<bool()> recorder_idle{};
    // Where installations go (see package_install.hpp).
    std::function<pellix_core::Result<std::filesystem::path>()> install_root{};
    // Runs work on a blocking task, for the menu-bar item's actions.
    std::function<void(std::function<void()>)> spawn_blocking{};
    // Replaces the process by the executable; comes back only with why it could not.
    std::function<pellix_core::CoreError(const std::filesystem::path&)> restart{};
};

class Updates final : public tray::UpdateRow {
public:
    Updates(UpdaterSettings settings, UpdateServices services);

    // The stored status; idle when nothing was published (disabled in a build without a feed).
    UpdateStatus status_now() const override;
    // Stores, announces and returns `status`. A failed emission is logged; the status stays.
    UpdateStatus publish_update_status(UpdateStatus status);

    // Checks the feed and installs what it offers when `install_at_once`; the status it ended with.
    UpdateStatus check_release_feed(bool install_at_once);
    // Downloads, checks and installs `release` now, unless other update work runs.
    UpdateStatus download_and_install_update(const Release& release);
    // The pending update, or a check that installs what it finds.
    UpdateStatus install_pending_update();
    // Restarts into the installed update and does not come back; otherwise the refusal's text.
    std::optional<std::string> restart_into_update() override;

    std::optional<Release> pending() const;

    void start_install() override;
    void start_check_and_install() override;
    void on_status_change(std::function<void()> listener) override;

private:
    enum class Work { Check, Install };
    // Claims the service for `work` and publishes `first`, or answers the status that refuses it.
    std::optional<UpdateStatus> claim(Work work, const UpdateStatus& first);
    // The end of claimed work: stores, ends the claim, announces.
    UpdateStatus finish(UpdateStatus status);
    void announce(const UpdateStatus& status);
    UpdateStatus run_check(bool install_at_once);
    pellix_core::Result<Release> fetch_release(const std::string& address) const;
    UpdateStatus run_install(const Release& release);
    pellix_core::Result<void> fetch_and_install(const Release& release);

    const UpdaterSettings m_settings;
    const UpdateServices m_services;

    mutable pellix_core::sync::NamedMutex m_status_lock{"updates lock"};
    std::optional<UpdateStatus> m_status; // guarded by m_status_lock
    bool m_busy = false; // guarded by m_status_lock
    mutable pellix_core::sync::NamedMutex m_pending_lock{"updates lock"};
    std::optional<Release> m_pending; // guarded by m_pending_lock
    mutable pellix_core::sync::NamedMutex m_listener_lock{"updates lock"};
    std::function<void()> m_listener; // guarded by m_listener_lock
};

} // namespace pellix_desktop_lib::updates
