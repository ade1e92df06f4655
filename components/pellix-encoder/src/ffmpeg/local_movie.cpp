/*
 * Opens a movie in steps that narrow what FFmpeg can reach: the path is checked as text, then as a
 * file on disk, and only then opened with one protocol and a short list of containers allowed.
 * Each failure returns a platform error, and the caller receives sole ownership of the opened
 * input.
 */
#include "ffmpeg/local_movie.hpp"

#include <string>

#include <sys/stat.h>

#include "ffmpeg/av_error.hpp"
#include "pellix_encoder/media/ffmpeg_log.hpp"

namespace pellix_encoder::ffmpeg {

namespace {

constexpr const char* movie_formats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";

bool usable_path(const std::string& path)
{
    // The C calls below stop at the first NUL byte, so "a\0b" would check and open "a" instead.
    return !path.empty() && path.find('\0') == std::string::npos;
}

bool is_regular_file(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file passes.
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

pellix_core::Result<InputFormat> open_local_movie(const std::filesystem::path& path)
{
    const std::string& native = path.native();
    if (!usable_path(native))
        return std::unexpected(pellix_core::CoreError::platform("invalid path"));
    if (!is_regular_file(native))
        return std::unexpected(pellix_core::CoreError::platform("not a regular file"));
    media::route_ffmpeg_log();

    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr)
        return std::unexpected(platform_failure("avformat_alloc_context", AVERROR(ENOMEM)));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", movie_formats, 0);
    // The "file:" prefix keeps a name like "concat:a|b" from choosing a protocol of its own.
    const std::string url = "file:" + native;
    // On failure avformat_open_input frees the context itself.
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    // What is left in the dictionary are the options nobody took.
    const Dictionary unused_options(options);
    if (opened < 0)
        return std::unexpected(platform_failure("avformat_open_input", opened));
    // From here the handle owns the context, so the error return below releases it too.
    InputFormat input(raw);

    const int found = avformat_find_stream_info(input.get(), nullptr);
    if (found < 0)
        return std::unexpected(platform_failure("avformat_find_stream_info", found));
    return input;
}

} // namespace pellix_encoder::ffmpeg
