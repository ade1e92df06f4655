#pragma once

// The application's start: the data folder and its one instance, storage, the event bus, the
// services and their worker threads, recovery of interrupted recordings, the application state,
// and the steps that hang off it. It runs once, on the main thread, before the main loop, and
// blocks it throughout (the database, the settings, the recovery's probes).
//
// An error ends the start (the shell turns it into "error while running Pellix: …"): a data or
// home folder that cannot be found or made, the instance lock, the library, a worker thread that
// will not start, and the failures of the later steps that say so. What only degrades the
// application is logged and passed over. What was made before an error is left to the process's
// end, which follows at once.

// The transcription service's module header first: it fixes how the media module's header is read.
#include "pellix_transcribe/service/bridge_api.hpp"

#include <functional>
#include <memory>
#include <variant>

#include "flow/window_operations.hpp"
#include "bridge/asset_scope.hpp"
#include "pellix_core/events/event_bus.hpp"
#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"
#include "shell/setup/single_instance.hpp"
#include "state/managed_state.hpp"

namespace pellix_desktop_lib::shell::setup {

inline constexpr std::string_view log_target = "pellix_desktop_lib";
inline constexpr std::string_view backgrounds_folder = "backgrounds";

// The steps of other parts of the shell, each called at its place; an empty one is skipped.
struct LaterSteps {
    using ForwardEvents = std::function<void(pellix_core::events::EventReceiver)>;

    // Right after "Pellix starting", with a receiver subscribed to the bus then: the forwarding
    // of events, which must not expect the application state yet.
    ForwardEvents forward_events;
    // After the state is managed and the backgrounds folder prepared, in this order. The tray
    // and the shortcut end the start with their error.
    std::function<void(state::ManagedState&)> start_updates;
    std::function<pellix_core::Result<void>(state::ManagedState&)> create_tray;
    std::function<pellix_core::Result<void>(state::ManagedState&)> register_shortcut;
};

struct SetupInput {
    // The windows the recording flow and a later start move; never null.
    std::shared_ptr<flow::WindowOperations> windows;
    LaterSteps later;
    // The scope the pages read local files through (the asset: scheme's and the test
    // endpoint's), which the setup allows the recordings and backgrounds folders in; one of the
    // setup's own when none is given, for runs without pages.
    std::shared_ptr<bridge::AssetScope> assets = {};
    // The linked module's when none is given; the shell gives the one it opened at run time.
    pellix_macos_bridge::ffi::BridgeApi bridge = pellix_macos_bridge::ffi::BridgeApi::linked();
};

// This process holds the data folder: `managed` now holds the AppState and the instance holder.
struct Started {};

using SetupOutcome = std::variant<Started, AnotherInstance>;

// Another start on the same data folder is not an error: its outcome is AnotherInstance, after
// the running one was asked to show its main window, with nothing else done.
[[nodiscard]] pellix_core::Result<SetupOutcome> app_setup(SetupInput input, state::ManagedState& managed);

} // namespace pellix_desktop_lib::shell::setup
