#pragma once

// What the desktop offers for capture at one moment: its displays, its windows and the
// applications behind them. Listing it is the platform's job; everything built on it (the capture
// targets, the capture session) works on this snapshot.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pellix_capture::targets {

struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const Frame&, const Frame&) = default;
};

struct ContentDisplay {
    std::uint32_t id = 0;
    // Global coordinates, in points.
    Frame frame;

    friend bool operator==(const ContentDisplay&, const ContentDisplay&) = default;
};

struct ContentApplication {
    pid_t pid = 0;
    std::string bundle_id;
    std::string name;

    friend bool operator==(const ContentApplication&, const ContentApplication&) = default;
};

struct ContentWindow {
    std::uint32_t id = 0;
    std::optional<std::string> title;
    Frame frame;
    // 0 for ordinary application windows; docks, panels and desktops are other layers.
    std::int32_t layer = 0;
    bool on_screen = false;
    std::optional<ContentApplication> owner;

    friend bool operator==(const ContentWindow&, const ContentWindow&) = default;
};

struct ShareableContent {
    // In the system's order.
    std::vector<ContentDisplay> displays;
    std::vector<ContentWindow> windows;
    std::vector<ContentApplication> applications;
    // The display the system calls its main one, when it names one.
    std::optional<std::uint32_t> main_display_id;

    friend bool operator==(const ShareableContent&, const ShareableContent&) = default;
};

} // namespace pellix_capture::targets
