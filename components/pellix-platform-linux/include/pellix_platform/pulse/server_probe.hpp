#pragma once

// Whether the audio server would let us record. Every call talks to the server anew on a
// connection of its own, so no thread or connection outlives it.

#include <chrono>

namespace pellix_platform::pulse {

enum class ServerAnswer {
    // Connected, and the server names a default source to record from.
    HasDefaultSource,
    NoDefaultSource,
    // The server answered and refused this client (access denied).
    Refused,
    // No server at the configured address, or none answered within the bound.
    Unreachable,
};

// Never starts a server of its own (no autospawn); waits at most `bound` for it in all.
ServerAnswer probe_audio_server(std::chrono::milliseconds bound);

} // namespace pellix_platform::pulse
