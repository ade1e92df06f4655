#pragma once

// The process: logging and crash entries first, then the web processes' media environment,
// GTK on X11, the page and asset schemes, the typed events, the shared runtime, the main window,
// the setup hook, and the main loop until quit(). A failing setup hook
// or a display that will not open ends the process with status 101 and a crash entry on thread
// 'main' whose message begins "error while running Pellix: ".

#include <functional>
#include <memory>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::windows {
class ShellWindows;
}

namespace pellix_desktop_lib::bridge {
class AssetScope;
class AudioTrackCache;
class EventEmitter;
}

namespace pellix_macos_bridge::ffi {
class ModuleLoad;
}

namespace pellix_desktop_lib::shell {

class TaskRuntime;

// What the setup hook wires the services to. All live until the process ends. The asset scope
// starts empty; the typed events are registered already.
struct ShellContext {
    windows::ShellWindows& windows;
    TaskRuntime& runtime;
    bridge::AssetScope& assets;
    const bridge::AudioTrackCache& tracks;
    bridge::EventEmitter& events;
    // The media module, not yet begun loading: the hook begins it once its own start allows,
    // and whatever needs the module meanwhile (an audio track asked of the asset scheme) waits.
    std::shared_ptr<pellix_macos_bridge::ffi::ModuleLoad> module;
};

using SetupHook = std::function<pellix_core::Result<void>(ShellContext&)>;

[[noreturn]] void run(SetupHook setup);

// What SIGTERM and SIGINT do from now on, on the main thread, in place of quit(0): the menu-bar
// item's quit, which saves a running recording first.
void on_quit_request(std::function<void()> handler);

// Ends the process with `code` from any thread. Log lines are written unbuffered, so nothing is
// lost; _exit keeps detached workers from meeting destroyed statics.
[[noreturn]] void quit(int code);

} // namespace pellix_desktop_lib::shell
