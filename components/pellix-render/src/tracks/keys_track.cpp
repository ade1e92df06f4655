/*
 * Turns the text of a keys track into key presses in time order. Each line is read on its own,
 * either as an object or as a two-element array, and a line that does not read is dropped without
 * failing the rest. The result keeps the times of the presses that were read apart from the list
 * of presses that carry a text.
 */
#include "pellix_render/tracks/keys_track.hpp"

#include <algorithm>
#include <array>

#include "pellix_render/tracks/flat_line.hpp"
#include "line_fields.hpp"
#include "pellix_render/tracks/track_text.hpp"

namespace pellix_render::tracks {
namespace {

using pellix_core::json::Node;
namespace fields = line_fields;

std::optional<KeyPress> assemble(const Node* t, const Node* k)
{
    if (t == nullptr || k == nullptr)
        return std::nullopt;
    auto time = fields::time_of(*t);
    auto text = fields::text_of(*k);
    if (!time || !text)
        return std::nullopt;
    return KeyPress{*time, std::move(*text)};
}

} // namespace

std::optional<KeyPress> key_press_from_line(std::string_view line)
{
    const auto tree = read_track_line(line);
    if (!tree)
        return std::nullopt;
    if (const Node::Object* members = tree->as_object()) {
        static constexpr std::array<std::string_view, 2> keys{"t", "k"};
        std::array<const Node*, 2> slots{};
        if (!fields::find_members(*members, keys, slots))
            return std::nullopt;
        return assemble(slots[0], slots[1]);
    }
    // The array form goes by position: [1200,"Ctrl+S"] is time 1200 and text Ctrl+S.
    if (const Node::Array* elements = tree->as_array(); elements != nullptr && elements->size() == 2)
        return assemble(&(*elements)[0], &(*elements)[1]);
    return std::nullopt;
}

KeysTrack keys_track_from_text(std::string_view text)
{
    std::vector<KeyPress> read;
    for_each_track_line(text, [&read](std::string_view line) {
        if (auto press = key_press_from_line(line))
            read.push_back(std::move(*press));
    });
    // A stable sort keeps presses with equal times in line order.
    if (!std::ranges::is_sorted(read, {}, &KeyPress::t))
        std::ranges::stable_sort(read, {}, &KeyPress::t);

    KeysTrack track;
    track.times.reserve(read.size());
    for (KeyPress& press : read) {
        // Taken before the move below and for an empty text too: {"k":"","t":1200} adds a time but
        // no press.
        track.times.push_back(press.t);
        if (!press.k.empty())
            track.presses.push_back(std::move(press));
    }
    return track;
}

} // namespace pellix_render::tracks
