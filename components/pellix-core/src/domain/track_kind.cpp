/*
 * Maps track kinds to names and integer codes to track kinds.
 */
#include "pellix_core/domain/track_kind.hpp"

namespace pellix_core::domain {

std::string_view to_string(TrackKind kind)
{
    switch (kind) {
    case TrackKind::Screen:
        return "Screen";
    case TrackKind::SystemAudio:
        return "SystemAudio";
    case TrackKind::Microphone:
        return "Microphone";
    }
    // Reached only when the value is none of the kinds above.
    return "Microphone";
}

TrackKind track_kind_of_code(std::int32_t code)
{
    switch (code) {
    case 0:
        return TrackKind::Screen;
    case 1:
        return TrackKind::SystemAudio;
    // Any code other than 0 and 1, negative ones included, counts as the microphone.
    default:
        return TrackKind::Microphone;
    }
}

} // namespace pellix_core::domain
