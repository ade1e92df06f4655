#pragma once

// A private session bus (dbus-daemon through GIO's GTestDBus) with a StatusNotifierWatcher on it
// that says a host is present, so that an application's menu-bar item registers and exports its
// menu; and a client that reads the item as a host would: its properties and its menu's layout
// through com.canonical.dbusmenu, and clicks on the menu's entries.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellix_testing {

// An entry of the exported menu; a separator has the type "separator" and no label.
struct ExportedEntry {
    std::int32_t id = 0;
    std::string type;
    std::string label;
    bool enabled = true;
    // The shortcut's keys, as dbusmenu lists them ("Control", "Shift", "2").
    std::vector<std::string> shortcut;
};

struct RegisteredItem {
    std::string service;
    std::string path;
};

class SessionBusWithWatcher {
public:
    // Starts the bus and the watcher; DBUS_SESSION_BUS_ADDRESS names the bus until this ends.
    static std::expected<std::unique_ptr<SessionBusWithWatcher>, std::string> start();
    ~SessionBusWithWatcher();

    const std::string& address() const;

    // The first item registered within `bound`.
    std::optional<RegisteredItem> wait_for_item(std::chrono::milliseconds bound) const;
    // A string property of org.kde.StatusNotifierItem ("Id", "Title", "XAyatanaLabel", ...).
    std::expected<std::string, std::string> item_text(const RegisteredItem& item, const std::string& property) const;
    // The top level of the item's menu.
    std::expected<std::vector<ExportedEntry>, std::string> menu(const RegisteredItem& item) const;
    // Sends "clicked" for the entry `id`.
    std::expected<void, std::string> click(const RegisteredItem& item, std::int32_t id) const;

    struct State;

private:
    explicit SessionBusWithWatcher(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace pellix_testing
