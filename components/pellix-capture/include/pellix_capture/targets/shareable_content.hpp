#pragma once

// What the desktop offers for capture at one moment: its displays, its windows and the
// applications behind them. Listing it is the platform's job; everything built on it (the capture
// targets, the capture session) works on this snapshot.
//
// On X11 a listing opens a connection of its own on a worker thread, so it may be called from any
// thread; it holds no lock and keeps nothing between calls.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "pellix_core/result.hpp"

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
    // None for an application known only from the audio server, whose stream named no process;
    // the audio server's streams of this process are never listed.
    std::optional<pid_t> pid;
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

enum class DesktopWindows { Include, Exclude };

inline constexpr std::chrono::milliseconds listing_bound = std::chrono::seconds(10);

// The displays (the X server's monitors in its order, or its screen when it has none), the
// top-level windows that are on screen and the applications that own them or play audio now.
// Desktop windows (those that draw the desktop itself) are left out when asked.
//
// Fails with PermissionDenied when there is no display to list: "screen recording is not allowed"
// without DISPLAY, "cannot connect to the X display {DISPLAY}" when no server there accepts us.
// Fails with Platform "timed out listing screens" when the X server has not answered within
// `bound`; the worker is then left to finish on its own and its result is dropped. Applications
// that play audio are added when the audio server answers in that time, else left out (a warning).
[[nodiscard]] pellix_core::Result<ShareableContent> list_shareable_content(
    DesktopWindows desktop_windows, std::chrono::milliseconds bound = listing_bound);

// NotFound "display {id}".
[[nodiscard]] pellix_core::Result<ContentDisplay> find_display(const ShareableContent& content, std::uint32_t id);

// NotFound "window {id} (was it closed?)".
[[nodiscard]] pellix_core::Result<ContentWindow> find_window(const ShareableContent& content, std::uint32_t id);

} // namespace pellix_capture::targets
