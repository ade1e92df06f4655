#include "pellix_encoder/media/probe.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "ffmpeg/handles.hpp"
#include "ffmpeg/local_movie.hpp"

namespace pellix_encoder::media {

namespace {

constexpr AVRational nanoseconds{1, 1'000'000'000};

bool has_video_stream(const AVFormatContext& input)
{
    const auto streams = std::span(input.streams, input.nb_streams);
    return std::ranges::any_of(streams, [](const AVStream* stream) {
        return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
    });
}

// The longest track, in nanoseconds, from the tracks' own time bases: the movie header's figure
// is rounded up to its coarser time scale (1.9996 s reads as 2.000 s there).
std::optional<std::int64_t> track_duration_ns(const AVFormatContext& input)
{
    std::optional<std::int64_t> longest;
    for (const AVStream* stream : std::span(input.streams, input.nb_streams)) {
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
            continue;
        const std::int64_t duration = av_rescale_q(stream->duration, stream->time_base, nanoseconds);
        longest = std::max(longest.value_or(duration), duration);
    }
    return longest;
}

// The container's own figure, in nanoseconds; none when it has none.
std::optional<std::int64_t> stated_duration_ns(const AVFormatContext& input)
{
    if (input.duration == AV_NOPTS_VALUE || input.duration <= 0)
        return std::nullopt;
    return av_rescale_q(input.duration, AV_TIME_BASE_Q, nanoseconds);
}

// The end of the last packet of any stream, from the earliest stream start; reads the whole file.
std::optional<std::int64_t> scanned_duration_ns(AVFormatContext& input)
{
    ffmpeg::Packet packet(av_packet_alloc());
    if (!packet)
        return std::nullopt;
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    while (av_read_frame(&input, packet.get()) >= 0) {
        const AVStream& stream = *input.streams[packet->stream_index];
        const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (time != AV_NOPTS_VALUE) {
            const std::int64_t start = av_rescale_q(time, stream.time_base, nanoseconds);
            const std::int64_t end =
                av_rescale_q(time + std::max<std::int64_t>(packet->duration, 0), stream.time_base, nanoseconds);
            first = std::min(first.value_or(start), start);
            last = std::max(last.value_or(end), end);
        }
        av_packet_unref(packet.get());
    }
    if (!first || !last || *last <= *first)
        return std::nullopt;
    return *last - *first;
}

std::uint32_t saturated_milliseconds(std::int64_t nanoseconds_value)
{
    const std::int64_t milliseconds = nanoseconds_value / 1'000'000;
    if (milliseconds < 0 || milliseconds > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(milliseconds);
}

} // namespace

std::optional<MediaInfo> probe_media(const std::filesystem::path& path)
{
    auto input = ffmpeg::open_local_movie(path);
    if (!input)
        return std::nullopt;
    // FFmpeg guesses a missing duration from the bit rate; the packets tell better.
    const bool guessed = (*input)->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    std::optional<std::int64_t> duration;
    if (!guessed)
        duration = track_duration_ns(**input);
    if (!duration && !guessed)
        duration = stated_duration_ns(**input);
    if (!duration)
        duration = scanned_duration_ns(**input);
    if (!duration)
        return std::nullopt;
    return MediaInfo{.duration_ms = saturated_milliseconds(*duration), .has_video = has_video_stream(**input)};
}

} // namespace pellix_encoder::media
