/*
 * Copies one audio track of a movie into a file of its own and reports the outcome as a JSON
 * reply. The paths and the track index are checked before the sibling file is created, so those
 * early returns have no copy to clean up. The packets go to the sibling's path, and commit comes
 * last, once the copy has succeeded.
 */
#include "media/audio_track_copy.hpp"

#include <optional>

#include "media/movie_path.hpp"
#include "media/sibling_file.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "platform/ffmpeg/stream_copier.hpp"
#include "runtime/reply.hpp"

namespace pellix_bridge::media {
namespace {

namespace ffmpeg = platform::ffmpeg;
namespace json = pellix_core::json;

std::string copied_reply(bool copied)
{
    return runtime::encode_reply(json::Node(json::Node::Object{{"copied", json::Node(copied)}}));
}

} // namespace

std::string audio_track_copy_reply(const char* src, const char* dst, std::int32_t track)
{
    const std::optional<std::filesystem::path> source_path = movie_path(src);
    const std::optional<std::filesystem::path> destination = movie_path(dst);
    if (!source_path || !destination)
        return runtime::error_reply(invalid_path_message);
    // Answered without opening the movie, so a negative track gives copied false even when the
    // source cannot be read.
    if (track < 0)
        return copied_reply(false);
    auto source = ffmpeg::MovieFile::open(*source_path);
    if (!source)
        return runtime::error_reply(source.error().message());
    // Tracks count from 0: with two audio streams, 1 still passes and 2 gives copied false.
    if (static_cast<std::size_t>(track) >= source->audio_streams().size())
        return copied_reply(false);

    auto copy = SiblingFile::create(*destination);
    if (!copy)
        return runtime::error_reply(copy.error().message());
    if (auto copied = ffmpeg::copy_audio_track(*source, copy->path(), static_cast<std::size_t>(track)); !copied)
        return runtime::error_reply(copied.error().description);
    if (auto committed = copy->commit(); !committed)
        return runtime::error_reply(committed.error().message());
    return copied_reply(true);
}

} // namespace pellix_bridge::media
