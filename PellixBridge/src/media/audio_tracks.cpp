/*
 * Opens a movie and lists its audio streams as a JSON reply, one object per stream in the order
 * audio_streams gives them. A bad path or a failed open returns an error reply before any list is
 * built.
 */
#include "media/audio_tracks.hpp"

#include <optional>

#include "media/movie_path.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "runtime/reply.hpp"

namespace pellix_bridge::media {
namespace {

namespace ffmpeg = platform::ffmpeg;
namespace json = pellix_core::json;

json::Node track_node(const ffmpeg::AudioStreamInfo& stream)
{
    // The channel count is cast to unsigned, which keeps its value only when it is 0 or more.
    return json::Node(json::Node::Object{
        {"channels", json::Node::integer(static_cast<std::uint64_t>(stream.channels))},
        {"duration", json::Node::floating(stream.duration_seconds)},
    });
}

} // namespace

std::string audio_tracks_reply(const char* path)
{
    const std::optional<std::filesystem::path> movie_file = movie_path(path);
    if (!movie_file)
        return runtime::error_reply(invalid_path_message);
    const auto movie = ffmpeg::MovieFile::open(*movie_file);
    if (!movie)
        return runtime::error_reply(movie.error().message());
    json::Node::Array tracks;
    for (const ffmpeg::AudioStreamInfo& stream : movie->audio_streams())
        tracks.push_back(track_node(stream));
    return runtime::encode_reply(json::Node(json::Node::Object{{"tracks", json::Node(std::move(tracks))}}));
}

} // namespace pellix_bridge::media
