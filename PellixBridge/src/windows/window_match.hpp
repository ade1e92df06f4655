#pragma once

// Finding, among an application's windows, the one that the window list describes. The two views
// of a window can disagree by a pixel or two (borders, rounding), so frames match with slack.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace pellix_bridge::windows {

// A rectangle in root coordinates, top-left origin.
struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// One of the owner's windows; a frame or title that could not be read is none.
struct CandidateWindow {
    std::optional<Frame> frame;
    std::optional<std::string> title;
};

// The index of the first candidate whose frame, grown by 2 on every side, contains `bounds` shrunk
// by 2 on every side, with widths less than 4 apart. Only when none does and `name` is given: the
// first candidate titled exactly `name`. None when neither pass finds one.
std::optional<std::size_t> match_window(
    const Frame& bounds, const std::optional<std::string>& name, std::span<const CandidateWindow> candidates);

} // namespace pellix_bridge::windows
