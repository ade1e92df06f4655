/*
 * Widens the asset scope from a background thread when the recordings folder in the settings
 * changes. The thread waits for events in short slices, so one loop serves both the bus and the
 * stop flag. An event that may mean a settings change makes it read the store and compare the
 * result with the folder it handled last. That folder and the receiver belong to the thread alone
 * and need no lock.
 */
#include "shell/setup/recordings_scope.hpp"

#include <chrono>
#include <utility>
#include <variant>

#include <pthread.h>

#include "pellix_core/log/log.hpp"
#include "pellix_storage/project/bundle.hpp"

namespace pellix_desktop_lib::shell::setup {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib";
// How soon a stop is noticed while no event comes.
constexpr std::chrono::milliseconds stop_poll{200};

bool settings_may_have_changed(const pellix_core::events::Received& received)
{
    // Lost events may have included a settings change, so losing some counts as one; a needless
    // check costs only a read and a comparison.
    if (std::holds_alternative<pellix_core::events::Lagged>(received))
        return true;
    const auto* event = std::get_if<pellix_core::events::AppEvent>(&received);
    return event != nullptr && std::holds_alternative<pellix_core::events::app_event::SettingsChanged>(*event);
}

} // namespace

void allow_recordings_folder(bridge::AssetScope& scope, const std::filesystem::path& folder)
{
    if (auto allowed = scope.allow(folder, bridge::AssetRootKind::Recordings); !allowed)
        pellix_core::log::warn(
            log_target, "could not allow the recordings folder for thumbnails", {{"err", allowed.error().display()}});
}

// The thread starts in the initialiser list and reads the other members at once, so m_thread must
// stay the last one declared.
RecordingsScopeFollower::RecordingsScopeFollower(std::shared_ptr<bridge::AssetScope> scope,
    std::shared_ptr<pellix_storage::settings::SettingsStore> settings, std::filesystem::path default_dir,
    std::filesystem::path allowed, pellix_core::events::EventReceiver receiver)
    : m_scope(std::move(scope))
    , m_settings(std::move(settings))
    , m_default_dir(std::move(default_dir))
    , m_thread([this, allowed = std::move(allowed), receiver = std::move(receiver)]() mutable {
        run(std::move(allowed), std::move(receiver));
    })
{
}

RecordingsScopeFollower::~RecordingsScopeFollower()
{
    // Set before the join, or run() would go on; a waiting thread sees it within about 200 ms.
    m_stop = true;
    m_thread.join();
}

void RecordingsScopeFollower::run(std::filesystem::path allowed, pellix_core::events::EventReceiver receiver)
{
    pthread_setname_np(pthread_self(), "pellix-scope");
    while (!m_stop) {
        const auto received = receiver.receive_for(stop_poll);
        if (std::holds_alternative<pellix_core::events::Closed>(received))
            return;
        if (!settings_may_have_changed(received))
            continue;
        std::filesystem::path folder = pellix_storage::project::string_or(m_default_dir, m_settings->get().recordings_dir);
        if (folder == allowed)
            continue;
        allow_recordings_folder(*m_scope, folder);
        // Updated after a failed allow as well, so later settings events with the same folder
        // neither retry nor log again.
        allowed = std::move(folder);
    }
}

} // namespace pellix_desktop_lib::shell::setup
