// The transcription service's module header first: it fixes how the media module's header is read.
#include "pellix_transcribe/service/bridge_api.hpp"

#include <memory>
#include <span>
#include <utility>
#include <variant>

#include "bridge/asset_scope.hpp"
#include "bridge/page_bridge.hpp"
#include "calls/shell_prompt_windows.hpp"
#include "endpoint/test_endpoint.hpp"
#include "events/event_reactions.hpp"
#include "events/state_latch.hpp"
#include "pellix_macos_bridge/module_load.hpp"
#include "router/application_commands.hpp"
#include "router/command_router.hpp"
#include "router/shell_window_control.hpp"
#include "shell/acl/builtin_commands.hpp"
#include "shell/acl/invocation_gate.hpp"
#include "shell/crash.hpp"
#include "shell/run.hpp"
#include "shell/setup/app_setup.hpp"
#include "shell/task_runtime.hpp"
#include "shell/test_hooks.hpp"
#include "state/app_state.hpp"
#include "tray/app_tray.hpp"
#include "tray/tray.hpp"
#include "updates/start_updates.hpp"
#include "updates/updater_config.hpp"
#include "windows/gtk_file_dialog.hpp"
#include "windows/shell_test_views.hpp"
#include "windows/shell_windows.hpp"

namespace {

using namespace pellix_desktop_lib;

// The forwarder starts before the state exists; the bus holds what comes meanwhile, and the
// reactions run once the state is there, so a call already going on at start is handled too.
shell::setup::LaterSteps::ForwardEvents forwarding(shell::ShellContext& context, const state::ManagedState& managed,
    std::shared_ptr<const events::StateLatch<state::AppState>> latch)
{
    return [&context, &managed, latch](pellix_core::events::EventReceiver receiver) {
        auto held = std::make_shared<pellix_core::events::EventReceiver>(std::move(receiver));
        shell::spawn_named("pellix-events", [&context, &managed, latch, held] {
            auto windows = std::make_shared<calls::ShellPromptWindows>(context.windows);
            auto refresh = [&managed](const pellix_core::domain::capture::RecorderStatus& status) {
                tray::refresh_tray(managed, status.elapsed_ms, status.state);
            };
            const auto react = events::react_with(events::app_reaction_handles(latch->wait(), windows, refresh));
            events::forward_events(std::move(*held), react, context.events);
        }).detach();
    };
}

pellix_core::Result<void> set_up(shell::ShellContext& context, const std::optional<std::filesystem::path>& endpoint_info,
    pellix_macos_bridge::ffi::ModuleLoad& module)
{
    // Never destroyed: the process ends with _exit while the services still run.
    auto* managed = new state::ManagedState;
    auto* window_control = new router::ShellWindowControl(context.windows);
    auto command_router = std::make_shared<router::CommandRouter>(router::application_command_table(),
        router::RouterServices{.managed = *managed,
            .windows = *window_control,
            .events = context.events,
            .spawn = [runtime = &context.runtime](std::function<void()> task) { runtime->spawn(std::move(task)); },
            .opener = {},
            .blocking = commands::frame::BlockingPool(
                [runtime = &context.runtime](std::function<void()> work) { runtime->spawn_blocking(std::move(work)); }),
            .file_dialog = std::make_shared<windows::GtkFileDialog>()});
    // Built-in commands pass the window rights first; the application's go to the router.
    bridge::set_invoke_handler(
        shell::acl::gate_invocations(shell::acl::builtin_commands(context.windows), router::invoke_handler(command_router)));
    // The windows outlive everything; the handle only shares them, owning nothing.
    std::shared_ptr<flow::WindowOperations> windows(std::shared_ptr<void>(), &context.windows);
    auto latch = std::make_shared<events::StateLatch<state::AppState>>();
    shell::setup::LaterSteps later{
        .forward_events = forwarding(context, *managed, latch),
        .start_updates =
            [&context](state::ManagedState& state) {
                shell::TaskRuntime& runtime = context.runtime;
                const updates::UpdateRuntime update_runtime{
                    .after = [&runtime](std::chrono::milliseconds delay,
                                 std::function<void()> work) { runtime.after(delay, [&runtime, work] { runtime.spawn_blocking(work); }); },
                    .spawn_blocking = [&runtime](std::function<void()> work) { runtime.spawn_blocking(std::move(work)); },
                };
                updates::start_updates(state, context.events, update_runtime, updates::configured_updater_settings());
            },
        .create_tray = [&context](state::ManagedState& state) { return tray::create_tray(state, context.windows, context.runtime); },
        .register_shortcut = [&context](state::ManagedState& state) { return tray::register_shortcut(state, context.windows); },
    };
    // The scope outlives everything, as the windows do.
    std::shared_ptr<bridge::AssetScope> assets(std::shared_ptr<void>(), &context.assets);
    // A module that cannot be opened ends the start here, with the loader's reason.
    auto bridge = PELLIX_TRY(module.table());
    const auto outcome = PELLIX_TRY(shell::setup::app_setup(
        {.windows = windows, .later = std::move(later), .assets = std::move(assets), .bridge = bridge}, *managed));
    if (std::holds_alternative<shell::setup::AnotherInstance>(outcome))
        shell::quit(0);
    auto app = managed->try_state<state::AppState>();
    latch->release(app);
    if (endpoint_info) {
        auto views = shell::test_hooks::test_views() ? windows::shell_test_views(context.windows) : nullptr;
        auto endpoint = PELLIX_TRY(endpoint::TestEndpoint::start(*endpoint_info, {context.assets, context.events, std::move(views), &context.tracks}));
        // Serves until the process ends.
        static_cast<void>(endpoint.release());
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    shell::test_hooks::read_arguments(argc, argv);
    const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
    auto endpoint_info = endpoint::test_endpoint_option(arguments);
    shell::run([endpoint_info](shell::ShellContext& context) -> pellix_core::Result<void> {
        // Once the main window has started its web process, which then starts alongside: the
        // loader holds its lock while it maps, relocates and initialises the module's libraries,
        // so started before GTK, the load would hold back GTK's own start instead.
        context.module->begin();
        if (!endpoint_info)
            return std::unexpected(endpoint_info.error());
        return set_up(context, *endpoint_info, *context.module);
    });
}
