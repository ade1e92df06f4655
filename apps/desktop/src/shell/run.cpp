#include "shell/run.hpp"

#include <csignal>

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "pellix_core/log/log.hpp"
#include "shell/crash.hpp"
#include "shell/logging.hpp"
#include "shell/task_runtime.hpp"
#include "shell/test_hooks.hpp"
#include "shell/web_pages.hpp"
#include "windows/gdk_primary_monitor.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_desktop_lib::shell {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib";

[[noreturn]] void fail_run(std::string_view debug_text) { panic(fmt::format("error while running Pellix: {}", debug_text)); }

gboolean quit_on_signal(gpointer) { quit(0); }

} // namespace

void quit(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}

void run(SetupHook setup)
{
    const std::filesystem::path log_path = start_logging();
    install_crash_handlers(log_path);
    test_hooks::emit_log_records();

    // Positions and roles are X11's; Wayland would ignore both.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
        fail_run("Platform(\"cannot open the X display\")");
    g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);
    g_unix_signal_add(SIGINT, quit_on_signal, nullptr);

    register_page_scheme();
    // Never destroyed: the process ends with _exit while tasks may still run.
    auto* runtime = new TaskRuntime(2, 4);
    auto* windows = new windows::ShellWindows(windows::GdkPrimaryMonitor::create());
    windows->create_main_window();
    ShellContext context{*windows, *runtime};
    if (auto set_up = setup(context); !set_up)
        fail_run(set_up.error().debug());
    pellix_core::log::debug(log_target, "shell started");
    gtk_main();
    quit(0);
}

} // namespace pellix_desktop_lib::shell
