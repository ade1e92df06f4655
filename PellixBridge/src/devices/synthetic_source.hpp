#pragma once

// Test sources of our own, for machines without a camera (and for the cable-connected device,
// which Linux cannot capture at all): a moving pattern at a fixed size and rate, optionally with a
// sine tone as the device's own audio, and a switch that ends the capture after a number of
// frames as an unplugged camera would.

#include <cstdint>
#include <memory>
#include <optional>

#include "devices/capture_source.hpp"

namespace pellix_bridge::devices {

struct SyntheticSpec {
    std::uint32_t width = 0; // pixels; odd sizes are allowed (the NV12 chroma plane rounds up)
    std::uint32_t height = 0;
    std::uint32_t fps = 0;
    // A 440 Hz tone as 48 kHz stereo float audio, delivered as the device's own audio.
    bool tone = false;
    // Ends the capture after this many frames.
    std::optional<std::uint64_t> fail_after_frames;
};

inline constexpr std::uint32_t synthetic_tone_hz = 440;
inline constexpr std::uint32_t synthetic_audio_rate = 48'000;
inline constexpr std::int32_t synthetic_audio_channels = 2;

std::unique_ptr<CaptureSource> make_synthetic_source(const SyntheticSpec& spec, bool deliver_tone);

} // namespace pellix_bridge::devices
