#pragma once

// Looks at a written movie the way other programs do: ffprobe's report, and the decoded audio and
// pictures of one stream through libav.

#include <cstddef>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellix_testing {

// ffprobe's JSON for the streams and the format; null when ffprobe failed.
nlohmann::json ffprobe(const std::filesystem::path& movie);
// In such a report (null when ffprobe failed): the first video stream, null without one; how
// many audio streams it lists.
const nlohmann::json* video_stream(const nlohmann::json& probe);
std::size_t audio_streams(const nlohmann::json& probe);

// The first channel of the stream, decoded to float samples.
std::vector<float> decode_audio(const std::filesystem::path& movie, int stream_index);

// The same, of any channel, with the presentation time of its first sample: what a sample's time
// in the movie is measured from. Empty samples when the stream cannot be decoded or lacks the
// channel.
struct TimedAudio {
    double start_seconds = 0;
    std::vector<float> samples;
};
TimedAudio decode_timed_audio(const std::filesystem::path& movie, int stream_index, int channel = 0);

// One decoded picture of a video stream: its presentation time, and the mean of its luma (0 black
// to 255 white, with the limited range of the encoders' YUV).
struct PictureBrightness {
    double time_seconds = 0;
    double luma = 0;
};
// In presentation order; empty when the stream cannot be decoded or its pictures are not 8-bit YUV.
std::vector<PictureBrightness> picture_brightness(const std::filesystem::path& movie, int stream_index);

// Presentation times in seconds of the stream's packets, in file order.
std::vector<double> packet_times(const std::filesystem::path& movie, int stream_index);

// The same, of its keyframes only.
std::vector<double> keyframe_times(const std::filesystem::path& movie, int stream_index);

} // namespace pellix_testing
