// The application as the shell sets it up, for benches that route commands in their own process:
// GTK on the bench's display, the page scheme, the event registry and emitter, the windows and the
// application's state. Everything is leaked on purpose: the benches end with _exit, as the shell
// does, while tasks may still run.
#pragma once

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "bridge/event_emitter.hpp"
#include "bridge/event_registry.hpp"
#include "router/shell_window_control.hpp"
#include "shell/setup/app_setup.hpp"
#include "shell/web_pages.hpp"
#include "state/managed_state.hpp"
#include "windows/gdk_primary_monitor.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_bench {

struct BenchApp {
    pellix_desktop_lib::state::ManagedState* managed = nullptr;
    pellix_desktop_lib::bridge::EventEmitter* events = nullptr;
    pellix_desktop_lib::windows::ShellWindows* windows = nullptr;
    pellix_desktop_lib::router::ShellWindowControl* control = nullptr;
};

// The set-up, or why it failed. `stop` is what the emitter calls on an event it does not know.
inline std::expected<BenchApp, std::string> set_up_app(
    bool main_window, pellix_desktop_lib::bridge::EventEmitter::Stop stop)
{
    using namespace pellix_desktop_lib;
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected("GTK does not start on the display");
    shell::register_page_scheme();
    auto* registry = new bridge::EventRegistry;
    if (auto registered = bridge::register_ui_events(*registry); !registered)
        return std::unexpected(registered.error().display());
    BenchApp app;
    app.events = new bridge::EventEmitter(*registry, stop);
    app.windows = new windows::ShellWindows(windows::GdkPrimaryMonitor::create());
    app.control = new router::ShellWindowControl(*app.windows);
    app.managed = new state::ManagedState;
    if (main_window)
        app.windows->create_main_window();
    std::shared_ptr<flow::WindowOperations> operations(std::shared_ptr<void>(), app.windows);
    if (auto set_up = shell::setup::app_setup({.windows = operations, .later = {}}, *app.managed); !set_up)
        return std::unexpected(set_up.error().display());
    return app;
}

} // namespace pellix_bench
