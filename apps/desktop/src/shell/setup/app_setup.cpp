/*
 * Builds the application's services in the order they depend on each other and hands what must
 * live on to `managed`. The claim on the data folder comes before all storage: a second start
 * leaves there, without opening the library. After it, the library, settings and event sender are
 * made once and shared by the services, the asset scope's follower and the application state.
 * Steps wrapped in PELLIX_TRY end the start with their error, while the others log or ignore a
 * failure and go on.
 */
#include "shell/setup/app_setup.hpp"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "pellix_capture/recorder/recorder_services.hpp"
#include "pellix_capture/recovery/interrupted_recordings.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_integrations/service/call_process_source.hpp"
#include "pellix_storage/paths/folders.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "shell/setup/private_folder.hpp"
#include "shell/setup/recordings_scope.hpp"
#include "state/app_state.hpp"

namespace pellix_desktop_lib::shell::setup {
namespace {

using pellix_core::Result;
namespace recorder = pellix_capture::recorder;
namespace integrations = pellix_integrations::service;

struct Folders {
    std::filesystem::path home_dir;
    std::filesystem::path data_dir;
    std::filesystem::path default_recordings_dir;
};

// The first folder that cannot be resolved ends the lookup with its error, before anything is
// created on disk.
Result<Folders> resolve_folders()
{
    std::filesystem::path data_dir = PELLIX_TRY(pellix_storage::paths::data_dir());
    std::filesystem::path home = PELLIX_TRY(pellix_storage::paths::home_dir());
    std::filesystem::path recordings = PELLIX_TRY(pellix_storage::paths::default_recordings_dir());
    // The order here is that of the struct's fields, not of the lookups above. All three are
    // paths, so a swap would still compile.
    return Folders{std::move(home), std::move(data_dir), std::move(recordings)};
}

void log_start(const pellix_macos_bridge::ffi::BridgeApi& bridge)
{
    // Asking the module costs a call into it; only a line that is written needs the answer.
    if (!pellix_core::log::enabled(pellix_core::log::Level::Info, log_target))
        return;
    pellix_core::log::info(log_target, "Pellix starting", {{"bridge", pellix_macos_bridge::ffi::query_bridge_version(bridge)}});
}

// Returns the titles of the recovered recordings, which app_setup passes into the application
// state; an empty list is normal and logs nothing.
std::vector<std::string> recover(const std::filesystem::path& recordings_dir, pellix_storage::library::Library& library)
{
    std::vector<std::string> titles = pellix_capture::recovery::recover_interrupted_recordings(recordings_dir, library);
    if (!titles.empty())
        pellix_core::log::info(log_target, "recovered interrupted recordings", {{"count", std::to_string(titles.size())}});
    return titles;
}

void prepare_backgrounds_folder(const state::AppState& app, bridge::AssetScope& scope)
{
    // Pictures are copied in only when the user picks one; a folder that cannot be made now is
    // that command's failure, not the start's.
    const std::filesystem::path folder = app.data_dir / backgrounds_folder;
    // The error is dropped on purpose, but the overload that takes it is needed: the other one
    // would throw.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (auto allowed = scope.allow(folder, bridge::AssetRootKind::Backgrounds); !allowed)
        pellix_core::log::warn("pellix_desktop_lib::commands::backgrounds", "could not allow the backgrounds folder",
            {{"err", allowed.error().display()}});
}

// The recordings folder in effect now.
std::filesystem::path recordings_folder(
    const pellix_storage::settings::SettingsStore& settings, const std::filesystem::path& default_dir)
{
    // The settings are read afresh on each call, so two calls can differ if the setting changed
    // between them.
    return pellix_storage::project::string_or(default_dir, settings.get().recordings_dir);
}

// The update step returns nothing and so cannot end the start. A tray that fails returns at once,
// leaving the shortcut unregistered.
Result<void> run_later_steps(const LaterSteps& later, state::ManagedState& managed)
{
    if (later.start_updates)
        later.start_updates(managed);
    if (later.create_tray)
        PELLIX_TRY(later.create_tray(managed));
    if (later.register_shortcut)
        PELLIX_TRY(later.register_shortcut(managed));
    return {};
}

} // namespace

Result<SetupOutcome> app_setup(SetupInput input, state::ManagedState& managed)
{
    const Folders folders = PELLIX_TRY(resolve_folders());
    // The folder must exist before the claim, the library and the settings use it.
    PELLIX_TRY(create_private_folders(folders.data_dir));
    // The callback holds its own share of the windows, so it stays valid after `input` is gone.
    InstanceClaim claim = PELLIX_TRY(claim_instance(folders.data_dir, [windows = input.windows] {
        windows->show_main_window();
    }));
    // A second start is returned as a success holding AnotherInstance, so the caller has to look
    // at the outcome and not only for an error.
    if (auto* other = std::get_if<AnotherInstance>(&claim)) {
        pellix_core::log::info(log_target, "Pellix already runs on this data folder; showing its window",
            {{"answered", other->reached ? "true" : "false"}});
        return *other;
    }
    // The holder moves into `managed` so that it outlives this function; left in the local variant
    // it would be destroyed on return.
    managed.manage(std::shared_ptr<InstanceHolder>(std::move(std::get<std::unique_ptr<InstanceHolder>>(claim))));

    // Created before the services because the recorder, transcriber, exporter and call detector
    // each take it when they are made.
    auto events = pellix_core::events::EventSender::create();
    auto opened = PELLIX_TRY(pellix_storage::library::Library::open(folders.data_dir));
    auto library = std::make_shared<pellix_storage::library::Library>(std::move(opened));
    auto renderer = pellix_render::service::RenderService::create(library, input.bridge);
    auto settings = std::make_shared<pellix_storage::settings::SettingsStore>(
        pellix_storage::settings::SettingsStore::load(folders.data_dir));
    auto recorder = recorder::Recorder::create({std::make_shared<recorder::SystemClock>(),
                                                   std::make_shared<recorder::LibraryCatalog>(library),
                                                   std::make_shared<recorder::MovieThumbnails>()},
        events);
    auto transcriber = PELLIX_TRY(pellix_transcribe::service::TranscriptionService::start(library, events, input.bridge));
    // The export folder is worked out once, from the setting as it stands now: recordings in
    // /home/a/Videos give /home/a/Videos/Exports.
    auto exporter = PELLIX_TRY(pellix_export::service::ExportService::start(library, renderer, events, input.bridge,
        recordings_folder(*settings, folders.default_recordings_dir) / "Exports"));
    // The detector and the application state share this one monitor.
    auto call_monitor = std::make_shared<integrations::CallMonitor>();
    auto call_detector = PELLIX_TRY(
        integrations::CallDetector::start(call_monitor, integrations::audio_server_call_source(), events));

    log_start(input.bridge);
    // The subscription is made only when there is a forwarder to receive it.
    if (input.later.forward_events)
        input.later.forward_events(events.subscribe());

    // A scope given by the caller is used as it is, so that the pages see the folders allowed
    // below; a private one would be unknown to them.
    auto assets = input.assets ? input.assets : std::make_shared<bridge::AssetScope>(folders.home_dir);
    // Kept in a local so that the folder allowed here and the one the follower starts from are the
    // same, even if the setting changes between the two calls.
    const std::filesystem::path scoped = recordings_folder(*settings, folders.default_recordings_dir);
    allow_recordings_folder(*assets, scoped);
    managed.manage(assets);
    managed.manage(std::make_shared<RecordingsScopeFollower>(
        assets, settings, folders.default_recordings_dir, scoped, events.subscribe()));

    // Recovery runs before the state is built because its titles become part of it. It needs the
    // open library and the folder from the settings.
    std::vector<std::string> recovered = recover(recordings_folder(*settings, folders.default_recordings_dir), *library);

    // The detector, transcriber and exporter are moved in, so their locals must not be used below.
    // The settings, library, recorder and renderer are copied shared pointers.
    auto app = std::make_shared<state::AppState>(state::AppStateParts{
        .data_dir = folders.data_dir,
        .default_recordings_dir = folders.default_recordings_dir,
        .settings = settings,
        .library = library,
        .permissions = std::make_unique<pellix_macos_bridge::permissions::BridgePermissions>(input.bridge),
        .recorder = recorder,
        .events = events,
        .call_monitor = call_monitor,
        .call_detector = std::move(call_detector),
        .transcriber = std::move(transcriber),
        .renderer = renderer,
        .exporter = std::move(exporter),
        .bridge = input.bridge,
        .windows = input.windows,
        .recovered = std::move(recovered),
    });
    // Managed before the later steps, which receive only `managed` and find the state through it.
    managed.manage(app);

    prepare_backgrounds_folder(*app, *assets);
    PELLIX_TRY(run_later_steps(input.later, managed));
    return Started{};
}

} // namespace pellix_desktop_lib::shell::setup
