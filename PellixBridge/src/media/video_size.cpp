/*
 * Opens a movie and replies with the width and height of its first video stream. The checks run in
 * order and the first to fail decides the reply: a NULL path, a movie that doesn't open, then one
 * without video, which must be ruled out before front() is used.
 */
#include "media/video_size.hpp"

#include <optional>

#include "media/movie_path.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "runtime/reply.hpp"

namespace pellix_bridge::media {

namespace json = pellix_core::json;

std::string video_size_reply(const char* path)
{
    const std::optional<std::filesystem::path> movie_file = movie_path(path);
    if (!movie_file)
        return runtime::error_reply(invalid_path_message);
    const auto movie = platform::ffmpeg::MovieFile::open(*movie_file);
    if (!movie)
        return runtime::error_reply(movie.error().message());
    const auto streams = movie->video_streams();
    if (streams.empty())
        return runtime::error_reply(no_video_message);
    return runtime::encode_reply(json::Node(json::Node::Object{
        {"width", json::Node::integer(static_cast<std::int64_t>(streams.front().width))},
        {"height", json::Node::integer(static_cast<std::int64_t>(streams.front().height))},
    }));
}

} // namespace pellix_bridge::media
