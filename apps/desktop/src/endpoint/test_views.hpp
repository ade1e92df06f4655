#pragma once

// What the test endpoint's /test/ paths see of the shell's windows, in builds with the test
// hooks: each window by label with its page and place, scripts run in a window's view, and the
// pop-up menu open now.
// Main thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellix_desktop_lib::endpoint {

struct WindowFacts {
    std::string label;
    std::string route; // the route the window opened at, "index.html#/capture"
    int x, y, width, height; // the inner area on the screen, in pixels
    bool mapped;
    bool above;
};

class TestViews {
public:
    // Called once, on the main thread: true with the script's value as JSON, or false with a message.
    using Evaluated = std::function<void(bool ok, std::string text)>;

    virtual ~TestViews() = default;
    virtual std::vector<WindowFacts> windows() const = 0;
    // Runs `script` as a function body in the view of `label`; it may return a promise.
    virtual void evaluate(const std::string& label, const std::string& script, Evaluated done) = 0;
    // Drops `entries` on the window of `label` as files dragged there would be: absolute paths
    // as their file URIs, anything else as written. The local files delivered, or none for no
    // such window.
    virtual std::optional<std::vector<std::string>> drop(const std::string& label, const std::vector<std::string>& entries) = 0;
    // The pop-up menu open now as JSON {label, items}, or "null".
    virtual std::string open_menu() const = 0;
    // Chooses entry `index` of the open menu as a click does; none closes it unchosen. A message
    // when there is no menu or the entry cannot be chosen.
    virtual std::optional<std::string> choose_in_menu(std::optional<std::size_t> index) = 0;
};

} // namespace pellix_desktop_lib::endpoint
