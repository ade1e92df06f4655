#pragma once

// The default microphone (the audio server's default source), read as one more source of a
// capture: 48 kHz mono float, in the chunks the server hands over (about 10 ms each).

#include <memory>

#include "devices/capture_source.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::devices {

inline constexpr int microphone_rate = 48'000;
inline constexpr int microphone_channels = 1;

// Records the default source through the audio-server layer the screen recordings use, timed by
// the same AudioTimeline, so a device recording's microphone lands where a screen recording's
// would. NotFound "no microphone" when the server has no default source, else the server's text.
// The source ends when the server goes away; the rest of the capture goes on without it.
pellix_core::Result<std::unique_ptr<CaptureSource>> open_microphone();

} // namespace pellix_bridge::devices
