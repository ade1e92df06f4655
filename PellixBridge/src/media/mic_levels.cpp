/*
 * Finds the first one-channel audio stream of a movie, decodes it chunk by chunk into a LevelMeter
 * and encodes the levels as JSON. measure_mic_levels does the reading and returns a Result;
 * mic_levels_reply checks the path first and turns errors into error replies.
 */
#include "media/mic_levels.hpp"

#include <algorithm>
#include <optional>

#include "media/level_meter.hpp"
#include "media/movie_path.hpp"
#include "platform/ffmpeg/audio_reader.hpp"
#include "runtime/reply.hpp"

namespace pellix_bridge::media {
namespace {

using pellix_core::Result;
namespace ffmpeg = platform::ffmpeg;
namespace json = pellix_core::json;

// Tied to the code below: samples<float>() needs F32, and the meter's 1,600-sample windows last
// 100 ms at this rate with one channel.
constexpr ffmpeg::AudioFormat level_format{.sample_rate = 16'000, .channels = 1, .sample_format = ffmpeg::SampleFormat::F32};

std::optional<std::size_t> microphone_track(std::span<const ffmpeg::AudioStreamInfo> streams)
{
    const auto mono = std::ranges::find_if(streams, [](const ffmpeg::AudioStreamInfo& stream) { return stream.channels == 1; });
    if (mono == streams.end())
        return std::nullopt;
    return static_cast<std::size_t>(mono - streams.begin());
}

} // namespace

Result<std::vector<double>> measure_mic_levels(const std::filesystem::path& movie_path)
{
    auto movie = PELLIX_TRY(ffmpeg::MovieFile::open(movie_path));
    const std::optional<std::size_t> track = microphone_track(movie.audio_streams());
    // A missing microphone track is a success, and the reply is then an empty "levels" array.
    if (!track)
        return std::vector<double>{};
    auto reader = PELLIX_TRY(ffmpeg::AudioReader::open(std::move(movie), *track, level_format));
    LevelMeter meter;
    for (;;) {
        // An empty optional marks the end of the track; an error leaves the function and drops the
        // levels gathered so far.
        const std::optional<ffmpeg::AudioChunk> chunk = PELLIX_TRY(reader.next());
        if (!chunk)
            break;
        meter.add(chunk->samples<float>());
    }
    return meter.levels();
}

std::string mic_levels_reply(const char* path)
{
    const std::optional<std::filesystem::path> movie = movie_path(path);
    if (!movie)
        return runtime::error_reply(invalid_path_message);
    const auto levels = measure_mic_levels(*movie);
    if (!levels)
        return runtime::error_reply(levels.error().message());
    json::Node::Array values;
    values.reserve(levels->size());
    for (const double level : *levels)
        values.push_back(json::Node::floating(level));
    return runtime::encode_reply(json::Node(json::Node::Object{{"levels", json::Node(std::move(values))}}));
}

} // namespace pellix_bridge::media
