#pragma once

// The values of one telemetry line, read leniently: none means the line is skipped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/json/node.hpp"

namespace pellix_render::tracks::line_fields {

using pellix_core::json::Node;

// A whole number within 32 bits; 5.0 and -1 are not.
std::optional<std::uint32_t> time_of(const Node& node);
// Any JSON number.
std::optional<double> number_of(const Node& node);
// A whole number from 0 to 255, pressed unless 0; true and 1.5 are not.
std::optional<bool> button_of(const Node& node);
std::optional<std::string> text_of(const Node& node);

// The members of a flat object, each key once: `slots[i]` points at the value of `keys[i]`, null
// when missing; unknown keys are passed over. False for a repeated known key.
template <std::size_t N>
bool find_members(
    const Node::Object& members, const std::array<std::string_view, N>& keys, std::array<const Node*, N>& slots)
{
    slots.fill(nullptr);
    for (const auto& [key, value] : members) {
        for (std::size_t index = 0; index < N; ++index) {
            if (key != keys[index])
                continue;
            if (slots[index] != nullptr)
                return false;
            slots[index] = &value;
            break;
        }
    }
    return true;
}

} // namespace pellix_render::tracks::line_fields
