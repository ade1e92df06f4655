#pragma once

// The menu-bar item on libayatana-appindicator: id "pellix", title "Pellix" (what hosts show as
// its tooltip), the label as the item's title, and a GtkMenu replaced whole at every install.
// Without a StatusNotifier host (no D-Bus, no watcher) the library shows nothing and nothing
// fails. Create it on the main thread; install_menu and set_title may be called from any thread
// and take effect there, in order.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tray/tray.hpp"

namespace pellix_desktop_lib::tray {

struct IndicatorIcon {
    // The folder holding "<name>.png", or none for a themed icon name.
    std::optional<std::filesystem::path> folder;
    std::string name;
};

class IndicatorBackend final : public TrayBackend {
public:
    // `on_choice` gets the id of the row chosen, on the main thread.
    static std::shared_ptr<IndicatorBackend> create(const IndicatorIcon& icon, std::function<void(std::string)> on_choice);
    ~IndicatorBackend() override;

    [[nodiscard]] pellix_core::Result<void> install_menu(const TrayMenu& menu) override;
    void set_title(const std::optional<std::string>& title) override;

    // The indicator and its handler, shared with the menu's entries.
    struct Item;

private:
    explicit IndicatorBackend(std::shared_ptr<Item> item);
    std::shared_ptr<Item> m_item; // touched on the main thread only
};

// The item's own icon: a 36 × 36 RGBA PNG drawn here, checked by decoding it and written to a
// private folder under the runtime folder; or, when any of that fails, the warning "tray template
// icon unreadable; using the app icon" and the application's default icon name (none when there
// is no default).
IndicatorIcon prepare_tray_icon();

} // namespace pellix_desktop_lib::tray
