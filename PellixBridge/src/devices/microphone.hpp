#pragma once

// The default microphone (the audio server's default source), read as one more source of a
// capture: 48 kHz mono float, in chunks of 10 ms.

#include <memory>

#include "devices/capture_source.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::devices {

inline constexpr int microphone_rate = 48'000;
inline constexpr int microphone_channels = 1;

// Connects a record stream to the default source; fails with the audio server's text. The source
// ends when the server goes away; the rest of the capture goes on without it.
pellix_core::Result<std::unique_ptr<CaptureSource>> open_microphone();

} // namespace pellix_bridge::devices
