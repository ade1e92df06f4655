#pragma once

namespace pellix_core::domain::capture {

// The sound a recording takes besides its pictures: the system's (or a device's own) audio and
// the microphone, each a track of its own.
struct AudioTracks {
    bool system_audio = false;
    bool microphone = false;

    bool any() const { return system_audio || microphone; }

    friend bool operator==(const AudioTracks&, const AudioTracks&) = default;
};

} // namespace pellix_core::domain::capture
