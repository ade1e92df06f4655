#pragma once

// The application's configuration, fixed when the program is built and never read from disk:
// who it is, where its pages come from, how the main window looks, the policy every page runs
// under and the icon of windows that set none. Nothing here depends on the user; that is the
// settings file's.
//
// On X11 the main window keeps the window manager's title bar: GTK 3 has no transparent title
// bar with the buttons floating over the page, so the overlay style and the buttons' position
// have no effect here, and the title is drawn by the window manager.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellix_desktop_lib::config {

struct AppIdentity {
    std::string_view product_name; // also the main window's title
    std::string_view version; // the project's version
    std::string_view identifier; // reverse-DNS; names the data folder too
    std::string_view package_name;
    std::string_view authors;
    std::string_view description;
};

struct MainWindowDefinition {
    std::string_view label;
    std::string_view title;
    std::string_view url;
    int width;
    int height;
    int min_width;
    int min_height;
    bool resizable;
    bool maximizable;
    bool minimizable;
    bool closable;
    bool decorations;
    bool transparent;
    bool always_on_top;
    bool skip_taskbar;
    bool drag_drop_enabled;
    bool create;
};

inline constexpr int default_icon_side = 32;
using DefaultIcon = std::array<std::uint8_t, default_icon_side * default_icon_side * 4>; // RGBA, rows top down

struct AppConfig {
    AppIdentity identity;
    std::string_view frontend_dist; // relative to the configuration's folder
    std::string_view dev_url; // what a development build loads its pages from
    MainWindowDefinition main_window;
    std::string_view content_security_policy; // as configured, before a page's script sources
    const DefaultIcon& default_icon;
};

// Built on first use; the version must parse as major.minor.patch, or the process stops.
const AppConfig& app_config();

// The policy one page is sent with: the configured text and a "script-src" directive allowing
// the application's own origin and `script_sources`.
std::string page_policy(std::span<const std::string_view> script_sources);

} // namespace pellix_desktop_lib::config
