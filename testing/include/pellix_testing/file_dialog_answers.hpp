#pragma once

// Answers a file dialog on the test X server the way a user at the keyboard would, with xdotool:
// waits for the window of that title, gives it the keyboard, then types Ctrl+L, the path and
// Return, or presses Escape. Keys go to the focused window of the whole server, so a test that
// uses these holds the server's pointer lock. Each answers the first failure's text, empty once
// the dialog has taken the keys and gone.

#include <string>
#include <string_view>
#include <vector>

#include "pellix_testing/run_program.hpp"

namespace pellix_testing {

namespace file_dialog_detail {

inline std::string run_steps(std::string_view title, const std::vector<std::vector<std::string>>& keys)
{
    // Polled rather than `search --sync`: a window of another test that goes while xdotool walks
    // the tree kills it with BadWindow, which says nothing about the dialog. Bounded, so that a
    // dialog that never comes fails the test rather than hanging it.
    ProgramResult found;
    for (int tenth = 0; tenth < 600; ++tenth) {
        found = run_program({"xdotool", "search", "--onlyvisible", "--name", "^" + std::string(title) + "$"});
        if (found.exit_code == 0 && !found.output.empty())
            break;
        run_program({"sleep", "0.1"});
    }
    if (found.exit_code != 0 || found.output.empty())
        return "no window titled " + std::string(title) + ": " + found.errors;
    const std::string window = found.output.substr(0, found.output.find('\n'));
    // The dialog fills its folder view after it is shown; keys sent before it settles can be lost.
    std::vector<std::vector<std::string>> steps{{"xdotool", "windowfocus", "--sync", window}, {"sleep", "2"}};
    steps.insert(steps.end(), keys.begin(), keys.end());
    for (const auto& step : steps) {
        const auto ran = run_program(step);
        if (ran.exit_code != 0)
            return step[0] + " " + step[1] + " failed: " + ran.errors;
    }
    return {};
}

// Whether a window of that title is shown now.
inline bool shows_window(std::string_view title)
{
    // An X error means another window went during the search, not that this one did: ask again.
    for (int attempt = 0;; ++attempt) {
        const auto found = run_program({"xdotool", "search", "--onlyvisible", "--name", "^" + std::string(title) + "$"});
        if (found.exit_code == 0 && !found.output.empty())
            return true;
        if (found.errors.find("X Error") == std::string::npos || attempt == 20)
            return false;
    }
}

// Waits up to `seconds` for the window of that title to go.
inline bool window_goes(std::string_view title, int seconds)
{
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
        if (!shows_window(title))
            return true;
        run_program({"sleep", "0.1"});
    }
    return !shows_window(title);
}

// The keys again while the dialog stays, since a busy machine can lose them while it settles;
// empty once it has gone.
inline std::string answer_until_gone(std::string_view title, const std::vector<std::vector<std::string>>& keys)
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (attempt > 0 && !shows_window(title))
            return {};
        if (auto failed = run_steps(title, keys); !failed.empty())
            return failed;
        if (window_goes(title, 12))
            return {};
    }
    return "the dialog titled " + std::string(title) + " stayed open";
}

} // namespace file_dialog_detail

// Ctrl+L, then the path over whatever the location holds, then Return.
inline std::string type_path_into_file_dialog(std::string_view title, std::string_view path)
{
    return file_dialog_detail::answer_until_gone(title,
        {{"xdotool", "key", "--clearmodifiers", "ctrl+l"}, {"sleep", "0.5"}, {"xdotool", "key", "--clearmodifiers", "ctrl+a"},
            {"xdotool", "type", "--delay", "15", std::string(path)}, {"sleep", "0.5"}, {"xdotool", "key", "Return"}});
}

inline std::string cancel_file_dialog(std::string_view title)
{
    return file_dialog_detail::answer_until_gone(title, {{"xdotool", "key", "Escape"}});
}

} // namespace pellix_testing
