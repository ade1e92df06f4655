#pragma once

// What the movie writer's tracks are encoded with.

#include <cstdint>

namespace pellix_encoder::writer {

// The caller delivers even sizes; the writer does not round.
struct VideoSettings {
    std::uint64_t width = 0; // pixels
    std::uint64_t height = 0; // pixels
    std::uint32_t fps = 0; // frames per second

    friend bool operator==(const VideoSettings&, const VideoSettings&) = default;
};

struct AudioSettings {
    std::uint32_t sample_rate = 0; // Hz
    std::uint32_t channels = 0;
    std::uint32_t bit_rate = 0; // bits per second

    friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

inline constexpr AudioSettings system_audio_settings{.sample_rate = 48'000, .channels = 2, .bit_rate = 192'000};
inline constexpr AudioSettings microphone_settings{.sample_rate = 48'000, .channels = 1, .bit_rate = 128'000};

// width × height × fps × 0.08 bits per second, truncated, saturating, then kept within 4 to 60 Mbit/s.
std::uint64_t video_bit_rate(std::uint64_t width, std::uint64_t height, std::uint32_t fps);

// The x264 preset for that pixel rate: "veryfast" up to 1080p30, "superfast" up to 1080p60,
// "ultrafast" above.
const char* video_preset(std::uint64_t width, std::uint64_t height, std::uint32_t fps);

} // namespace pellix_encoder::writer
