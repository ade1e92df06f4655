#pragma once

// The track a live media sample belongs to. Its codes 0, 1, 2 are the ones that cross the native
// module's sample callbacks; a camera movie puts its frames in the `Screen` track.

#include <cstdint>
#include <string_view>

namespace pellix_core::domain {

enum class TrackKind { Screen, SystemAudio, Microphone };

// The variant name, used both for display and in log fields.
std::string_view to_string(TrackKind kind);

// The kind of a callback code: 0 Screen, 1 SystemAudio, any other value Microphone.
TrackKind track_kind_of_code(std::int32_t code);

} // namespace pellix_core::domain
