#pragma once

// Looks at a written movie the way other programs do: ffprobe's report, and the decoded audio of
// one stream through libav.

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellix_testing {

// ffprobe's JSON for the streams and the format; null when ffprobe failed.
nlohmann::json ffprobe(const std::filesystem::path& movie);

// The first channel of the stream, decoded to float samples.
std::vector<float> decode_audio(const std::filesystem::path& movie, int stream_index);

// Presentation times in seconds of the stream's packets, in file order.
std::vector<double> packet_times(const std::filesystem::path& movie, int stream_index);

// The same, of its keyframes only.
std::vector<double> keyframe_times(const std::filesystem::path& movie, int stream_index);

} // namespace pellix_testing
