#include "targets/x11_content.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <string_view>

#include <unistd.h>
#include <xcb/randr.h>

#include "pellix_platform/x11/geometry.hpp"
#include "pellix_platform/x11/properties.hpp"
#include "pellix_platform/x11/reply.hpp"

namespace pellix_capture::targets {
namespace {

namespace x11 = pellix_platform::x11;
using pellix_platform::identity::DesktopEntries;
using pellix_platform::identity::ProcessHints;

// The window types of the window-manager hints, most of which sit above ordinary windows.
constexpr std::array<std::string_view, 14> window_type_names{
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
};
constexpr std::size_t normal_type = 0;
constexpr std::size_t dialog_type = 1;
constexpr std::size_t desktop_type = 2;

// Desktop windows lie below everything, as desktop icons do; docks, menus, tooltips and the like
// above the ordinary application windows.
constexpr std::int32_t desktop_layer = -1;
constexpr std::int32_t ordinary_layer = 0;
constexpr std::int32_t raised_layer = 1;

struct Atoms {
    xcb_atom_t utf8_string = XCB_ATOM_NONE;
    xcb_atom_t supporting_wm_check = XCB_ATOM_NONE;
    xcb_atom_t client_list_stacking = XCB_ATOM_NONE;
    xcb_atom_t client_list = XCB_ATOM_NONE;
    xcb_atom_t wm_name = XCB_ATOM_NONE;
    xcb_atom_t wm_pid = XCB_ATOM_NONE;
    xcb_atom_t wm_state = XCB_ATOM_NONE;
    xcb_atom_t state_hidden = XCB_ATOM_NONE;
    xcb_atom_t wm_window_type = XCB_ATOM_NONE;
    xcb_atom_t gtk_application_id = XCB_ATOM_NONE;
    xcb_atom_t kde_desktop_file = XCB_ATOM_NONE;
    std::array<xcb_atom_t, window_type_names.size()> window_types{};
};

// All requests go out before the first answer is awaited: one round trip, not two dozen.
x11::X11Result<Atoms> intern_atoms(const x11::Connection& connection)
{
    Atoms atoms;
    std::vector<std::pair<std::string_view, xcb_atom_t*>> wanted{
        {"UTF8_STRING", &atoms.utf8_string},
        {"_NET_SUPPORTING_WM_CHECK", &atoms.supporting_wm_check},
        {"_NET_CLIENT_LIST_STACKING", &atoms.client_list_stacking},
        {"_NET_CLIENT_LIST", &atoms.client_list},
        {"_NET_WM_NAME", &atoms.wm_name},
        {"_NET_WM_PID", &atoms.wm_pid},
        {"_NET_WM_STATE", &atoms.wm_state},
        {"_NET_WM_STATE_HIDDEN", &atoms.state_hidden},
        {"_NET_WM_WINDOW_TYPE", &atoms.wm_window_type},
        {"_GTK_APPLICATION_ID", &atoms.gtk_application_id},
        {"_KDE_NET_WM_DESKTOP_FILE", &atoms.kde_desktop_file},
    };
    for (std::size_t index = 0; index < window_type_names.size(); ++index)
        wanted.emplace_back(window_type_names[index], &atoms.window_types[index]);

    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const auto& [name, atom] : wanted)
        cookies.push_back(xcb_intern_atom(connection.raw(), 0, static_cast<std::uint16_t>(name.size()), name.data()));
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        auto reply =
            PELLIX_TRY(x11::wait_reply(connection.raw(), cookies[index], xcb_intern_atom_reply, "intern_atom"));
        *wanted[index].second = reply->atom;
    }
    return atoms;
}

ContentDisplay whole_screen(const x11::Connection& connection)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.raw()));
    while (screens.rem > 1 && screens.data->root != connection.root())
        xcb_screen_next(&screens);
    const xcb_screen_t& screen = *screens.data;
    // The root window names the screen for as long as the server runs, as a monitor's atom does.
    return ContentDisplay{connection.root(), {0, 0, double(screen.width_in_pixels), double(screen.height_in_pixels)}};
}

// The server's monitors; none when it has no RandR 1.5 to ask.
x11::X11Result<std::optional<std::vector<xcb_randr_monitor_info_t>>> randr_monitors(const x11::Connection& connection)
{
    using Monitors = std::optional<std::vector<xcb_randr_monitor_info_t>>;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection.raw(), &xcb_randr_id);
    if (extension == nullptr || extension->present == 0)
        return Monitors{};
    auto version = PELLIX_TRY(x11::wait_reply(connection.raw(), xcb_randr_query_version(connection.raw(), 1, 5),
        xcb_randr_query_version_reply, "randr_query_version"));
    if (version->major_version < 1 || (version->major_version == 1 && version->minor_version < 5))
        return Monitors{};
    auto reply =
        PELLIX_TRY(x11::wait_reply(connection.raw(), xcb_randr_get_monitors(connection.raw(), connection.root(), 1),
            xcb_randr_get_monitors_reply, "randr_get_monitors"));
    std::vector<xcb_randr_monitor_info_t> monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it))
        monitors.push_back(*it.data);
    return Monitors(std::move(monitors));
}

struct Displays {
    std::vector<ContentDisplay> displays;
    std::uint32_t main_display_id = 0;
};

x11::X11Result<Displays> read_displays(const x11::Connection& connection)
{
    const auto monitors = PELLIX_TRY(randr_monitors(connection));
    if (!monitors || monitors->empty())
        return Displays{{whole_screen(connection)}, connection.root()};
    Displays displays;
    for (const xcb_randr_monitor_info_t& monitor : *monitors) {
        displays.displays.push_back(ContentDisplay{
            monitor.name, {double(monitor.x), double(monitor.y), double(monitor.width), double(monitor.height)}});
    }
    // A server where no monitor was made primary treats its first one as such, as desktops do.
    const auto primary = std::ranges::find_if(*monitors, [](const auto& monitor) { return monitor.primary != 0; });
    displays.main_display_id = primary != monitors->end() ? primary->name : monitors->front().name;
    return displays;
}

// A window manager that follows the hints names a check window that names itself; a property
// left behind by one that has exited names a window that is gone.
x11::X11Result<bool> window_manager_runs(const x11::Connection& connection, const Atoms& atoms)
{
    const auto check =
        PELLIX_TRY(x11::read_u32_property(connection, connection.root(), atoms.supporting_wm_check, XCB_ATOM_WINDOW));
    if (check.empty())
        return false;
    const auto own = x11::read_u32_property(connection, check.front(), atoms.supporting_wm_check, XCB_ATOM_WINDOW);
    if (!own && own.error().is_missing_window())
        return false;
    if (!own)
        return std::unexpected(own.error());
    return !own->empty() && own->front() == check.front();
}

// Bottom to top: the window manager's clients, or the root's own children without one.
x11::X11Result<std::vector<xcb_window_t>> top_level_windows(const x11::Connection& connection, const Atoms& atoms)
{
    if (!PELLIX_TRY(window_manager_runs(connection, atoms)))
        return x11::viewable_root_children(connection);
    auto stacking =
        PELLIX_TRY(x11::read_u32_property(connection, connection.root(), atoms.client_list_stacking, XCB_ATOM_WINDOW));
    if (!stacking.empty())
        return stacking;
    return x11::read_u32_property(connection, connection.root(), atoms.client_list, XCB_ATOM_WINDOW);
}

x11::X11Result<bool> is_on_screen(const x11::Connection& connection, const Atoms& atoms, xcb_window_t window)
{
    auto attributes = PELLIX_TRY(x11::wait_reply(connection.raw(), xcb_get_window_attributes(connection.raw(), window),
        xcb_get_window_attributes_reply, "get_window_attributes"));
    // A window inside an unmapped frame (minimised, on another workspace) is mapped but not viewable.
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    const auto state = PELLIX_TRY(x11::read_u32_property(connection, window, atoms.wm_state, XCB_ATOM_ATOM));
    return std::ranges::find(state, atoms.state_hidden) == state.end();
}

// The first type the window names that is a standard one decides; a window that names none is an
// ordinary one.
x11::X11Result<std::int32_t> window_layer(const x11::Connection& connection, const Atoms& atoms, xcb_window_t window)
{
    const auto types = PELLIX_TRY(x11::read_u32_property(connection, window, atoms.wm_window_type, XCB_ATOM_ATOM));
    for (const xcb_atom_t type : types) {
        const auto found = std::ranges::find(atoms.window_types, type);
        if (found == atoms.window_types.end())
            continue;
        const auto index = static_cast<std::size_t>(found - atoms.window_types.begin());
        if (index == normal_type || index == dialog_type)
            return ordinary_layer;
        return index == desktop_type ? desktop_layer : raised_layer;
    }
    return ordinary_layer;
}

// The title in UTF-8: the hints' UTF-8 name, else the legacy name in Latin-1 (or, from some
// programs, in UTF-8). A name in any other encoding is no title.
x11::X11Result<std::optional<std::string>> window_title(
    const x11::Connection& connection, const Atoms& atoms, xcb_window_t window)
{
    auto title = PELLIX_TRY(x11::read_text_property(connection, window, atoms.wm_name, atoms.utf8_string));
    if (title)
        return title;
    title = PELLIX_TRY(x11::read_text_property(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
    if (title)
        return title;
    return x11::read_text_property(connection, window, XCB_ATOM_WM_NAME, atoms.utf8_string);
}

std::string host_name()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// The window's process id, when it names one on this machine: a client of the same server on
// another host names a process there, which the local /proc knows nothing of.
x11::X11Result<std::optional<pid_t>> window_pid(
    const x11::Connection& connection, const Atoms& atoms, xcb_window_t window, const std::string& host)
{
    const auto pid = PELLIX_TRY(x11::read_u32_property(connection, window, atoms.wm_pid, XCB_ATOM_CARDINAL));
    if (pid.empty() || pid.front() == 0 || pid.front() > static_cast<std::uint32_t>(INT_MAX))
        return std::optional<pid_t>{};
    const auto machine =
        PELLIX_TRY(x11::read_text_property(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING));
    if (machine && !machine->empty() && *machine != host)
        return std::optional<pid_t>{};
    return std::optional<pid_t>(static_cast<pid_t>(pid.front()));
}

// WM_CLASS holds "instance\0class\0": the class names the application, the instance only the
// window.
std::string class_part(std::string_view window_class)
{
    const std::size_t end_of_instance = window_class.find('\0');
    if (end_of_instance == std::string_view::npos)
        return {};
    const std::string_view rest = window_class.substr(end_of_instance + 1);
    return std::string(rest.substr(0, rest.find('\0')));
}

x11::X11Result<ProcessHints> process_hints(const x11::Connection& connection, const Atoms& atoms, xcb_window_t window)
{
    ProcessHints hints;
    for (const xcb_atom_t property : {atoms.gtk_application_id, atoms.kde_desktop_file}) {
        const auto app_id = PELLIX_TRY(x11::read_text_property(connection, window, property, atoms.utf8_string));
        if (app_id && !app_id->empty()) {
            hints.window_app_id = *app_id;
            break;
        }
    }
    const auto window_class =
        PELLIX_TRY(x11::read_text_property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING));
    if (window_class)
        hints.wm_class = class_part(*window_class);
    return hints;
}

// Owners resolved so far, by process: every window of one process has the same owner, and asking
// /proc and the desktop entries again for each would only cost time.
class Owners {
public:
    explicit Owners(const DesktopEntries& entries)
        : m_entries(entries)
    {
    }

    const std::optional<ContentApplication>& of(pid_t pid, const ProcessHints& hints)
    {
        auto found = m_owners.find(pid);
        if (found != m_owners.end())
            return found->second;
        std::optional<ContentApplication> owner;
        if (auto identity = pellix_platform::identity::identify_process(pid, hints, m_entries))
            owner = ContentApplication{pid, std::move(identity->bundle_id), std::move(identity->name)};
        m_order.push_back(pid);
        return m_owners.emplace(pid, std::move(owner)).first->second;
    }

    // In the order their first windows were listed.
    std::vector<ContentApplication> applications() const
    {
        std::vector<ContentApplication> applications;
        for (const pid_t pid : m_order) {
            if (const auto& owner = m_owners.at(pid))
                applications.push_back(*owner);
        }
        return applications;
    }

private:
    const DesktopEntries& m_entries;
    std::map<pid_t, std::optional<ContentApplication>> m_owners;
    std::vector<pid_t> m_order;
};

struct WindowReader {
    const x11::Connection& connection;
    const Atoms& atoms;
    DesktopWindows desktop_windows;
    std::string host;
    Owners& owners;

    // None for a window that is not listed: off screen, a desktop window left out, or gone.
    x11::X11Result<std::optional<ContentWindow>> read(xcb_window_t window) const
    {
        auto content = read_present(window);
        if (!content && content.error().is_missing_window())
            return std::optional<ContentWindow>{};
        return content;
    }

private:
    x11::X11Result<std::optional<ContentWindow>> read_present(xcb_window_t window) const
    {
        if (!PELLIX_TRY(is_on_screen(connection, atoms, window)))
            return std::optional<ContentWindow>{};
        ContentWindow content;
        content.id = window;
        content.on_screen = true;
        content.layer = PELLIX_TRY(window_layer(connection, atoms, window));
        if (content.layer == desktop_layer && desktop_windows == DesktopWindows::Exclude)
            return std::optional<ContentWindow>{};
        const x11::Rect rect = PELLIX_TRY(x11::window_rect(connection, window));
        content.frame = Frame{double(rect.x), double(rect.y), double(rect.size.width), double(rect.size.height)};
        content.title = PELLIX_TRY(window_title(connection, atoms, window));
        const std::optional<pid_t> pid = PELLIX_TRY(window_pid(connection, atoms, window, host));
        if (pid) {
            const ProcessHints hints = PELLIX_TRY(process_hints(connection, atoms, window));
            content.owner = owners.of(*pid, hints);
        }
        return std::optional<ContentWindow>(std::move(content));
    }
};

} // namespace

x11::X11Result<ShareableContent> read_x11_content(
    const x11::Connection& connection, DesktopWindows desktop_windows, const DesktopEntries& entries)
{
    ShareableContent content;
    Displays displays = PELLIX_TRY(read_displays(connection));
    content.displays = std::move(displays.displays);
    content.main_display_id = displays.main_display_id;
    const Atoms atoms = PELLIX_TRY(intern_atoms(connection));
    Owners owners(entries);
    const WindowReader reader{connection, atoms, desktop_windows, host_name(), owners};
    const auto windows = PELLIX_TRY(top_level_windows(connection, atoms));
    for (const xcb_window_t window : windows) {
        auto listed = PELLIX_TRY(reader.read(window));
        if (listed)
            content.windows.push_back(std::move(*listed));
    }
    content.applications = owners.applications();
    return content;
}

} // namespace pellix_capture::targets
