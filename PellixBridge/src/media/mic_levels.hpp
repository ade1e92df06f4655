#pragma once

// The microphone levels of a movie: its microphone track is the first audio track with exactly one
// channel (recordings keep the microphone mono and system audio stereo), decoded to 16 kHz mono
// and measured by the LevelMeter.

#include <filesystem>
#include <string>
#include <vector>

#include "pellix_core/result.hpp"

namespace pellix_bridge::media {

// Empty for a movie without a one-channel track. A read that fails partway fails the whole call.
[[nodiscard]] pellix_core::Result<std::vector<double>> measure_mic_levels(const std::filesystem::path& movie);

// {"levels":[...]} or {"error": text}; `path` is borrowed, NULL is an invalid path.
std::string mic_levels_reply(const char* path);

} // namespace pellix_bridge::media
