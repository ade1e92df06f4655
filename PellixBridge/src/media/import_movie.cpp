/*
 * Copies a movie's streams into a temporary sibling of the destination, measures that copy and
 * then renames it into place. A step that fails returns its error reply at once, and leaving the
 * function destroys the SiblingFile, which deletes the unfinished copy.
 */
#include "media/import_movie.hpp"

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

std::string import_failure(std::string_view description)
{
    std::string message(import_failed_prefix);
    message += description;
    return runtime::error_reply(message);
}

std::string duration_reply(std::int64_t milliseconds)
{
    return runtime::encode_reply(json::Node(json::Node::Object{{"durationMs", json::Node::integer(milliseconds)}}));
}

} // namespace

std::string import_movie_reply(const char* src, const char* dst)
{
    const std::optional<std::filesystem::path> source_path = movie_path(src);
    const std::optional<std::filesystem::path> destination = movie_path(dst);
    if (!source_path || !destination)
        return runtime::error_reply(invalid_path_message);

    // A file that doesn't open and a movie without video share one message, so the reader's own
    // error text is dropped here.
    auto source = ffmpeg::MovieFile::open(*source_path);
    if (!source || source->video_streams().empty())
        return runtime::error_reply(unreadable_movie_message);

    auto copy = SiblingFile::create(*destination);
    if (!copy)
        return import_failure(copy.error().message());
    // Streams that can't be copied get a fixed message without the prefix; other failures put the
    // copier's description after it.
    if (auto copied = ffmpeg::copy_streams(*source, copy->path()); !copied) {
        if (copied.error().kind == ffmpeg::StreamCopyFailure::Kind::StreamNotSupported)
            return runtime::error_reply(not_copyable_message);
        return import_failure(copied.error().description);
    }

    // The length is the copy's own, read back as any later reader will see it.
    const auto written = ffmpeg::MovieFile::open(copy->path());
    if (!written)
        return import_failure(written.error().message());
    const std::optional<std::int64_t> milliseconds = written->duration_milliseconds();
    if (!milliseconds)
        return import_failure("the copy has no duration");
    // Commit comes last because it replaces a file already at the destination: a copy that can't
    // be reopened or has no duration must not get that far.
    if (auto committed = copy->commit(); !committed)
        return import_failure(committed.error().message());
    return duration_reply(*milliseconds);
}

} // namespace pellix_bridge::media
