/*
 * Reads a cursor track from text, one event per line, and returns the events in time order. A line
 * may be an object with named members or an array with fixed places; both are reduced to the same
 * five node pointers, so one function checks them. A line that cannot be read is skipped and the
 * rest of the track is kept.
 */
#include "pellix_render/tracks/cursor_track.hpp"

#include <algorithm>
#include <array>

#include "pellix_render/tracks/flat_line.hpp"
#include "line_fields.hpp"
#include "pellix_render/tracks/track_text.hpp"

namespace pellix_render::tracks {
namespace {

using pellix_core::json::Node;
namespace fields = line_fields;

// The kind may be null (no kind) or text.
bool read_kind(const Node* node, std::optional<std::string>& out)
{
    // An absent or null kind succeeds and leaves out empty, so the return value tells good from
    // bad input, not whether there is a kind.
    if (node == nullptr || node->is_null())
        return true;
    out = fields::text_of(*node);
    return out.has_value();
}

// A null pointer means the field was not given. Time and both coordinates are required, a missing
// button counts as not pressed, and a field that is present but malformed refuses the event.
std::optional<CursorEvent> assemble(const Node* t, const Node* x, const Node* y, const Node* b, const Node* c)
{
    if (t == nullptr || x == nullptr || y == nullptr)
        return std::nullopt;
    const auto time = fields::time_of(*t);
    const auto across = fields::number_of(*x);
    const auto down = fields::number_of(*y);
    const auto pressed = b == nullptr ? std::optional<bool>(false) : fields::button_of(*b);
    if (!time || !across || !down || !pressed)
        return std::nullopt;
    CursorEvent event{*time, *across, *down, *pressed, std::nullopt};
    if (!read_kind(c, event.c))
        return std::nullopt;
    return event;
}

std::optional<CursorEvent> from_members(const Node::Object& members)
{
    // The order matters: slots are handed to assemble by position, so both lists must change
    // together.
    static constexpr std::array<std::string_view, 5> keys{"t", "x", "y", "b", "c"};
    std::array<const Node*, 5> slots{};
    if (!fields::find_members(members, keys, slots))
        return std::nullopt;
    return assemble(slots[0], slots[1], slots[2], slots[3], slots[4]);
}

std::optional<CursorEvent> from_elements(const Node::Array& elements)
{
    // The last two places, button and kind, may be left off the end. Longer arrays are refused,
    // not cut.
    if (elements.size() < 3 || elements.size() > 5)
        return std::nullopt;
    // Places past the end become null, just like missing members: an array of three leaves b and c
    // null.
    const auto at = [&elements](std::size_t index) { return index < elements.size() ? &elements[index] : nullptr; };
    return assemble(at(0), at(1), at(2), at(3), at(4));
}

} // namespace

std::optional<CursorEvent> cursor_event_from_line(std::string_view line)
{
    const auto tree = read_track_line(line);
    if (!tree)
        return std::nullopt;
    if (const Node::Object* members = tree->as_object())
        return from_members(*members);
    if (const Node::Array* elements = tree->as_array())
        return from_elements(*elements);
    return std::nullopt;
}

CursorTrack cursor_track_from_text(std::string_view text)
{
    CursorTrack track;
    // One more than the newlines covers a last line without one, so the track need not grow while
    // it fills.
    track.reserve(static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1);
    for_each_track_line(text, [&track](std::string_view line) {
        if (auto event = cursor_event_from_line(line))
            track.push_back(std::move(*event));
    });
    // The recorder writes in time order, so the sort is nearly always a check.
    if (!std::ranges::is_sorted(track, {}, &CursorEvent::t))
        std::ranges::stable_sort(track, {}, &CursorEvent::t);
    // Events with equal times keep their order in the text, because the sort is stable.
    return track;
}

} // namespace pellix_render::tracks
