/*
 * Runs update work as a small state machine. claim() takes the service under the status lock,
 * run_check() and run_install() do the slow work without it, and finish() stores the last status
 * and ends the claim. A check that installs at once goes on into the installation under the same
 * claim. Once work is claimed, each way out has to pass through finish(), or the busy flag stays
 * set and later work is refused.
 */
#include "updates/updates.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "pellix_core/log/log.hpp"
#include "updates/minisign.hpp"
#include "updates/package_download.hpp"
#include "updates/package_install.hpp"

namespace pellix_desktop_lib::updates {

namespace {

using pellix_core::CoreError;
namespace status = update_status;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The final failure text when the feed address cannot be used, none when it can.
std::optional<std::string> feed_address_problem(const std::string& address)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        return "the updater could not start";
    // Without flags curl supplies no default scheme, so an address lacking one is refused instead
    // of being completed.
    if (const CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0); parsed != CURLUE_OK)
        return fmt::format("bad update feed {}: {}", address, curl_url_strerror(parsed));
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return fmt::format("bad update feed {}: no scheme", address);
    const std::string taken(scheme);
    curl_free(scheme);
    if (taken != "https")
        return fmt::format("The update feed must be fetched over https, not {}: {}", taken, address);
    return std::nullopt;
}

// Available and Failed are not listed, so a later check may replace them.
bool guards_against_checks(const UpdateStatus& current)
{
    return std::holds_alternative<status::Checking>(current) || std::holds_alternative<status::Downloading>(current) ||
        std::holds_alternative<status::Ready>(current);
}

// The downloading statuses of one installation: the start and each new twentieth.
class ProgressSteps {
public:
    // The progress to publish for this many bytes, or none when the step did not change.
    std::optional<double> next(std::uint64_t received, std::optional<std::uint64_t> total)
    {
        // Without a total there is no fraction to compute, and a zero total would divide by zero.
        if (!total || *total == 0)
            return std::nullopt;
        const double fraction = static_cast<double>(received) / static_cast<double>(*total);
        // Each step is 5%: 25 of 100 bytes gives step 5, 29 gives 5.8 and stays at 5, and 31 gives
        // step 6 and publishes 0.31. The cap at 20 holds when more bytes arrive than announced.
        const int step = std::min(20, static_cast<int>(std::floor(fraction * 20)));
        if (step == m_step)
            return std::nullopt;
        m_step = step;
        return std::min(fraction, 1.0);
    }

private:
    // Zero matches the 0.0 already published before the download, so the first twentieth publishes
    // nothing new.
    int m_step = 0;
};

} // namespace

Updates::Updates(UpdaterSettings settings, UpdateServices services)
    : m_settings(std::move(settings))
    , m_services(std::move(services))
{
    if (!m_settings.feed_url)
        m_status = status::Disabled{};
}

UpdateStatus Updates::status_now() const
{
    const auto guard = m_status_lock.lock();
    return m_status.value_or(status::Idle{});
}

std::optional<Release> Updates::pending() const
{
    const auto guard = m_pending_lock.lock();
    return m_pending;
}

// Call it with no lock held. The listener is copied out first, so it may itself call status_now()
// or on_status_change() without deadlock.
void Updates::announce(const UpdateStatus& current)
{
    if (m_services.emit) {
        if (auto sent = m_services.emit(current); !sent)
            pellix_core::log::warn(log_target, "failed to emit update status", {{"err", sent.error().display()}});
    }
    std::function<void()> listener;
    {
        const auto guard = m_listener_lock.lock();
        listener = m_listener;
    }
    if (listener)
        listener();
}

// Leaves the busy flag alone, which makes it fit for progress in the middle of claimed work.
UpdateStatus Updates::publish_update_status(UpdateStatus next)
{
    {
        const auto guard = m_status_lock.lock();
        m_status = next;
    }
    announce(next);
    return next;
}

// None means the caller now owns the work and must end it with finish(); a returned status means
// nothing was stored or announced.
std::optional<UpdateStatus> Updates::claim(Work work, const UpdateStatus& first)
{
    {
        const auto guard = m_status_lock.lock();
        const UpdateStatus current = m_status.value_or(status::Idle{});
        if (std::holds_alternative<status::Disabled>(current) || m_busy ||
            (work == Work::Check && guards_against_checks(current)))
            return current;
        m_busy = true;
        m_status = first;
    }
    announce(first);
    return std::nullopt;
}

// Status and busy flag change under one lock, so nobody finds the service free with the old
// Checking status still stored. The claim ends before the announcement, so a listener that starts
// new work is not refused as busy.
UpdateStatus Updates::finish(UpdateStatus last)
{
    {
        const auto guard = m_status_lock.lock();
        m_status = last;
        m_busy = false;
    }
    announce(last);
    return last;
}

UpdateStatus Updates::check_release_feed(bool install_at_once)
{
    if (auto refused = claim(Work::Check, status::Checking{}))
        return *refused;
    return run_check(install_at_once);
}

pellix_core::Result<Release> Updates::fetch_release(const std::string& address) const
{
    const auto text = PELLIX_TRY(https_get_text(address, m_settings.feed_options));
    return parse_release_feed(text, m_settings.platform);
}

UpdateStatus Updates::run_check(bool install_at_once)
{
    // Relies on claim() having refused the Disabled status that the constructor stores when there
    // is no address.
    const std::string& address = *m_settings.feed_url;
    if (auto problem = feed_address_problem(address))
        return finish(status::Failed{std::move(*problem)});
    auto release = fetch_release(address);
    if (!release) {
        pellix_core::log::warn(log_target, "update check failed", {{"e", release.error().message()}});
        return finish(status::Failed{fmt::format("Couldn't check for updates: {}", release.error().message())});
    }
    if (!version_differs(m_settings.running_version, release->semantic_version))
        return finish(status::UpToDate{});
    pellix_core::log::info(log_target, "update available", {{"version", release->version}});
    {
        // Kept before any installation starts, so after a failed one install_pending_update() can
        // try again without a new check.
        const auto guard = m_pending_lock.lock();
        m_pending = *release;
    }
    if (install_at_once) {
        // Published, not finished: the claim taken for the check carries over to the installation.
        publish_update_status(status::Downloading{release->version, 0.0});
        return run_install(*release);
    }
    return finish(status::Available{release->version, release->notes});
}

UpdateStatus Updates::download_and_install_update(const Release& release)
{
    if (auto refused = claim(Work::Install, status::Downloading{release.version, 0.0}))
        return *refused;
    return run_install(release);
}

UpdateStatus Updates::install_pending_update()
{
    // A copy, so the release stays valid while run_install() clears the pending one.
    const auto update = pending();
    if (!update)
        return check_release_feed(true);
    return download_and_install_update(*update);
}

pellix_core::Result<void> Updates::fetch_and_install(const Release& release)
{
    // The key and the install root come before the download, so a build that cannot install fails
    // without fetching a package.
    const auto key = PELLIX_TRY(read_minisign_key(m_settings.public_key));
    if (!m_services.install_root)
        return std::unexpected(CoreError::invalid_input(std::string(not_installed_by_updater)));
    const auto root = PELLIX_TRY(m_services.install_root());
    ProgressSteps steps;
    const auto package = PELLIX_TRY(download_package(release, key, m_settings.package_options,
        [&](std::uint64_t received, std::optional<std::uint64_t> total) {
            if (auto progress = steps.next(received, total))
                publish_update_status(status::Downloading{release.version, *progress});
        }));
    return install_package(root, release.version, package.file());
}

UpdateStatus Updates::run_install(const Release& release)
{
    if (auto installed = fetch_and_install(release); !installed) {
        pellix_core::log::warn(log_target, "update install failed",
            {{"e", installed.error().message()}, {"version", release.version}});
        return finish(status::Failed{fmt::format("Couldn't install Pellix {}: {}", release.version, installed.error().message())});
    }
    pellix_core::log::info(log_target, "update installed; restart to use it", {{"version", release.version}});
    {
        // Reached only on success; the failure path above leaves the release pending.
        const auto guard = m_pending_lock.lock();
        m_pending.reset();
    }
    return finish(status::Ready{release.version, release.notes});
}

std::optional<std::string> Updates::restart_into_update()
{
    const UpdateStatus current = status_now();
    // Points into the local copy, so it stays valid if another thread changes the stored status.
    const auto* ready = std::get_if<status::Ready>(&current);
    if (!ready)
        return std::string(no_update_waiting);
    if (m_services.recorder_idle && !m_services.recorder_idle())
        return std::string(stop_recording_first);
    auto root = m_services.install_root ? m_services.install_root()
                                        : std::unexpected(CoreError::invalid_input(std::string(not_installed_by_updater)));
    // restart() returns only on failure, so reaching the next line means this process was not
    // replaced. A missing install root ends in the same message.
    const CoreError failure = root ? m_services.restart(current_executable(*root)) : std::move(root).error();
    pellix_core::log::warn(log_target, "restart into update failed", {{"e", failure.message()}, {"version", ready->version}});
    return fmt::format("Couldn't restart into Pellix {}: {}", ready->version, failure.message());
}

// The task holds a plain `this`, so the service must outlive it. The returned status is dropped
// because announce() has already passed it on.
void Updates::start_install()
{
    m_services.spawn_blocking([this] { install_pending_update(); });
}

void Updates::start_check_and_install()
{
    m_services.spawn_blocking([this] { check_release_feed(true); });
}

// Keeps one listener: a new one replaces the last and is not told the current status.
void Updates::on_status_change(std::function<void()> listener)
{
    const auto guard = m_listener_lock.lock();
    m_listener = std::move(listener);
}

} // namespace pellix_desktop_lib::updates
