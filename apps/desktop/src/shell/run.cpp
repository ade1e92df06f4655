/*
 * Brings the process up in a fixed order on the main thread and then stays in the GTK loop.
 * Long-lived objects are allocated and never freed, because the process leaves through _exit,
 * which runs no destructors, and callbacks may hold plain pointers to them until then. Signals and
 * the end of the loop lead to quit, directly or through the installed handler; a display or setup
 * failure goes through fail_run and panic instead.
 */
#include "shell/run.hpp"

#include <csignal>

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "bridge/asset_scheme.hpp"
#include "bridge/asset_scope.hpp"
#include "bridge/audio_track_cache.hpp"
#include "bridge/event_emitter.hpp"
#include "bridge/media_environment.hpp"
#include "bridge/page_bridge.hpp"
#include "config/app_config.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_macos_bridge/module_load.hpp"
#include "pellix_storage/paths/folders.hpp"
#include "shell/crash.hpp"
#include "shell/heap_tuning.hpp"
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

// Set on the main thread, read there by the signal sources.
std::function<void()>& quit_request()
{
    static auto* handler = new std::function<void()>;
    return *handler;
}

// GLib calls this from the main loop and not inside the signal handler itself, so it may allocate,
// lock and log, and quit_request needs no lock.
gboolean quit_on_signal(gpointer)
{
    // quit does not return, so the call below never meets an empty function, which would throw.
    if (!quit_request())
        quit(0);
    quit_request()();
    // Keeps the source installed: the handler may return with the process still running, and a
    // later signal then calls it again.
    return G_SOURCE_CONTINUE;
}

// Set once before any other thread runs; removed at quit.
std::filesystem::path& roots_file()
{
    // Empty until run has created the file, which quit takes to mean that there is nothing to
    // remove.
    static std::filesystem::path path;
    return path;
}

[[noreturn]] void stop_on_event_fault(std::string_view message) { panic(message); }

// The plugin folder sits beside the executable.
std::filesystem::path plugin_folder()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // An executable at /opt/app/bin/pellix gives /opt/app/bin/gstreamer-1.0; if the link cannot be
    // read, the working directory stands in for its folder.
    return (error ? std::filesystem::current_path(error) : executable.parent_path()) / "gstreamer-1.0";
}

// Every window that sets no icon of its own shows the configured one.
void set_default_window_icon()
{
    const auto& icon = config::app_config().default_icon;
    constexpr int side = config::default_icon_side;
    // The pixbuf points at the configured bytes without copying them, and no destroy function is
    // given, so they must outlive the icon. Each pixel is four bytes, RGB and alpha, and rows
    // follow without padding: a side of 32 would make a row of 128 bytes.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4, nullptr, nullptr);
    gtk_window_set_default_icon(pixbuf);
    // GTK keeps its own reference to the default icon, so this one is dropped.
    g_object_unref(pixbuf);
}

} // namespace

void on_quit_request(std::function<void()> handler) { quit_request() = std::move(handler); }

void quit(int code)
{
    // Done by hand because no destructor or exit handler runs after _exit.
    if (!roots_file().empty())
        bridge::remove_roots_file(roots_file());
    // _exit does not flush stdio; a null stream flushes every open output stream.
    std::fflush(nullptr);
    ::_exit(code);
}

void run(SetupHook setup)
{
    // Logging comes first because the crash handlers need its path and the later steps log their
    // failures.
    const std::filesystem::path log_path = start_logging();
    install_crash_handlers(log_path);
    tune_heap();
    test_hooks::emit_log_records();

    // Without a home folder the setup fails later; the scope then has none to keep out.
    auto home = pellix_storage::paths::home_dir();
    // Without a roots file the pages can still fetch assets; only media elements refuse them.
    std::optional<std::filesystem::path> published;
    if (auto roots = bridge::create_roots_file()) {
        roots_file() = *roots;
        published = *roots;
        bridge::prepare_media_environment(plugin_folder(), *roots);
    } else {
        pellix_core::log::warn(log_target, "media of local files cannot play", {{"err", roots.error().display()}});
    }
    // Never destroyed, as the schemes and events may be used until _exit.
    auto* assets = new bridge::AssetScope(home ? *home : std::filesystem::path(), published);
    // The deleter does nothing, so this pointer shares the scope without owning it. It is also a
    // const view; the setup hook gets the same object as mutable through the context.
    const std::shared_ptr<const bridge::AssetScope> shared_assets(assets, [](const bridge::AssetScope*) {});
    auto module = std::make_shared<pellix_macos_bridge::ffi::ModuleLoad>(pellix_macos_bridge::ffi::module_file_name);
    // The table is asked for through a callable because the module has not begun loading here:
    // asking now would need a load that only the setup hook starts.
    auto* tracks = new bridge::AudioTrackCache(shared_assets, bridge::AudioTrackCache::media_module_copier([module] { return module->table(); }));
    auto* events_registry = new bridge::EventRegistry;
    // The events are registered before the emitter is built on the registry, and the registry is
    // never freed, so it outlives the emitter.
    if (auto registered = bridge::register_ui_events(*events_registry); !registered)
        panic(registered.error().message());
    auto* events = new bridge::EventEmitter(*events_registry, stop_on_event_fault);
    events->add_sink(bridge::web_view_event_sink());

    // Positions and roles are X11's; Wayland would ignore both.
    gdk_set_allowed_backends("x11");
    // The backend choice above has to precede this call to count. gtk_init would exit by itself on
    // failure; the check variant returns, so the failure can be reported as a crash entry.
    if (!gtk_init_check(nullptr, nullptr))
        fail_run("Platform(\"cannot open the X display\")");
    set_default_window_icon();
    // These sources are dispatched by the main loop, so a signal that arrives during setup waits
    // until the loop runs.
    g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);
    g_unix_signal_add(SIGINT, quit_on_signal, nullptr);

    register_page_scheme();
    bridge::register_asset_scheme(shared_assets, std::shared_ptr<const bridge::AudioTrackCache>(tracks, [](const bridge::AudioTrackCache*) {}));
    // Never destroyed: the process ends with _exit while tasks may still run.
    auto* runtime = new TaskRuntime(2, 4);
    auto* windows = new windows::ShellWindows(windows::GdkPrimaryMonitor::create());
    windows->follow_focus([events](const std::string& label, bool focused) {
        using pellix_core::json::Node;
        if (auto sent = events->emit_plain_to(label, ::pellix_desktop_lib::events::window_focus, Node(Node::Object{{"focused", Node(focused)}})); !sent)
            pellix_core::log::warn(log_target, "the focus event was not sent", {{"err", sent.error().display()}});
    });
    windows->follow_drops([events](const std::string& label, std::string_view kind, const std::vector<std::string>& paths) {
        using pellix_core::json::Node;
        // Two dropped files give a payload of the form {"type": kind, "paths": ["/a", "/b"]}, with
        // the paths in the order received.
        Node::Array listed;
        for (const auto& path : paths)
            listed.emplace_back(path);
        const Node payload(Node::Object{{"type", Node(std::string(kind))}, {"paths", Node(std::move(listed))}});
        if (auto sent = events->emit_plain_to(label, ::pellix_desktop_lib::events::drag_drop, payload); !sent)
            pellix_core::log::warn(log_target, "the drop event was not sent", {{"err", sent.error().display()}});
    });
    // Both followers are attached and both schemes registered by now, so the first window finds
    // them in place.
    windows->create_main_window();
    // The context is a local of a function that never returns, and what it refers to lives on the
    // heap.
    ShellContext context{*windows, *runtime, *assets, *tracks, *events, module};
    if (auto set_up = setup(context); !set_up)
        fail_run(set_up.error().debug());
    pellix_core::log::debug(log_target, "shell started");
    gtk_main();
    // gtk_main returns if something ends the loop; run must not return, so the process ends here
    // with status 0.
    quit(0);
}

} // namespace pellix_desktop_lib::shell
