/*
 * Picks a window by geometry first and by title second, in two full passes, so a frame match late
 * in the list beats a title match early in it.
 */
#include "windows/window_match.hpp"

#include <cmath>

namespace pellix_bridge::windows {
namespace {

constexpr double frame_slack = 2;
constexpr double width_tolerance = 4;

Frame inset(const Frame& frame, double amount)
{
    return Frame{frame.x + amount, frame.y + amount, frame.width - 2 * amount, frame.height - 2 * amount};
}

// A rectangle of negative size (bounds smaller than the slack) is empty and contained in nothing,
// so tiny windows are found by their title only.
bool contains(const Frame& outer, const Frame& inner)
{
    if (inner.width < 0 || inner.height < 0)
        return false;
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
        && inner.y + inner.height <= outer.y + outer.height;
}

bool frame_matches(const Frame& frame, const Frame& bounds)
{
    // Both insets add up: bounds.x of 96 against a frame.x of 100 passes, as 98 >= 98. Containment
    // alone would also accept a much narrower rectangle inside the frame, which the width check
    // rejects.
    return contains(inset(frame, -frame_slack), inset(bounds, frame_slack))
        && std::abs(frame.width - bounds.width) < width_tolerance;
}

} // namespace

std::optional<std::size_t> match_window(
    const Frame& bounds, const std::optional<std::string>& name, std::span<const CandidateWindow> candidates)
{
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        if (candidates[index].frame && frame_matches(*candidates[index].frame, bounds))
            return index;
    }
    // Without this exit, an absent name would compare equal to the first candidate that has no
    // title.
    if (!name)
        return std::nullopt;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        if (candidates[index].title == name)
            return index;
    }
    return std::nullopt;
}

} // namespace pellix_bridge::windows
