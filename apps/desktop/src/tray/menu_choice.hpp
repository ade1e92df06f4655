#pragma once

// What each entry of the menu-bar item's menu does. Called on the thread that owns the windows;
// the long work (checking, installing, saving before quitting) runs elsewhere.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "flow/app_handle.hpp"
#include "flow/capture_bar_windows.hpp"
#include "tray/update_row.hpp"

namespace pellix_desktop_lib::tray {

inline constexpr std::string_view flow_log_target = "pellix_desktop_lib::flow";

struct MenuChoiceServices {
    flow::AppHandle& app;
    flow::CaptureBarWindows& windows;
    // The update service, or null while none is registered.
    std::function<std::shared_ptr<UpdateRow>()> updates;
    // Ends the application the way quitting does (a recording is saved first).
    std::function<void()> quit;
    // Hands an address to the system's opener; its outcome is not ours to report.
    std::function<void(const std::string&)> open;
    // The product's web site (https, no trailing slash) and the application's version.
    std::string site;
    std::string version;
};

// `id` is a menu row's id; an unknown one does nothing.
void on_tray_menu_event(const MenuChoiceServices& services, std::string_view id);

} // namespace pellix_desktop_lib::tray
