/*
 * Opens a movie or sound file with FFmpeg under a time limit and lists its audio and video
 * streams. open and open_sound differ only in the formats they allow and the wording of errors;
 * open_as does the work. FFmpeg gets an interrupt callback that points at State and aborts a read
 * once the deadline has passed. Each blocking step is therefore preceded by arm_deadline, and
 * interrupted tells a timeout from other errors afterwards.
 */
#include "platform/ffmpeg/movie_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>
#include <sys/stat.h>

#include "platform/ffmpeg/av_error.hpp"
#include "platform/ffmpeg/handles.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using Clock = std::chrono::steady_clock;

// The movie containers; FFmpeg's picture demuxers (png_pipe, image2, …) would open a still image
// as a one-frame movie.
constexpr const char* movie_formats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
// The movie containers and the sound files people keep music in, still without any picture
// demuxer or playlist format (hls, concat) that would read other files.
constexpr const char* sound_formats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,caf,wav,w64,aiff,mp3,flac,ogg,aac";

Result<void> check_regular_file(const std::string& path, std::string_view what)
{
    // c_str() would end at an embedded NUL, so another file than the one named would be opened.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::unexpected(CoreError::platform("invalid path"));
    struct stat status { };
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &status) != 0)
        return std::unexpected(CoreError::platform(fmt::format("could not open the {}: {}", what, std::strerror(errno))));
    // A FIFO or a device would block the open itself, where no deadline reaches.
    if (!S_ISREG(status.st_mode))
        return std::unexpected(CoreError::platform("not a regular file"));
    return {};
}

double seconds_of(std::int64_t value, AVRational time_base)
{
    return seconds_of_ticks(value, time_base.num, time_base.den);
}

// The stream's own duration comes first. The container's, counted in microseconds, stands in where
// a stream has none, as is usual in Matroska. 0 means unknown.
double stream_duration(const AVFormatContext& context, const AVStream& stream)
{
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return seconds_of(stream.duration, stream.time_base);
    if (context.duration != AV_NOPTS_VALUE && context.duration > 0)
        return seconds_of(context.duration, AV_TIME_BASE_Q);
    return 0;
}

// stream_index is the position among all streams, not in this list: with video at 0 and audio at
// 1, the first entry here has stream_index 1.
std::vector<AudioStreamInfo> list_audio_streams(const AVFormatContext& context)
{
    std::vector<AudioStreamInfo> streams;
    for (unsigned index = 0; index < context.nb_streams; ++index) {
        const AVStream& stream = *context.streams[index];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        streams.push_back(AudioStreamInfo{
            .stream_index = static_cast<int>(index),
            .channels = std::max(stream.codecpar->ch_layout.nb_channels, 0),
            .duration_seconds = stream_duration(context, stream),
        });
    }
    return streams;
}

// Takes the average rate, or r_frame_rate when that is unset, and 0 when neither is usable.
// 30000/1001 gives about 29.97.
double nominal_frame_rate(const AVStream& stream)
{
    for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate})
        if (rate.num > 0 && rate.den > 0)
            return av_q2d(rate);
    return 0;
}

std::vector<VideoStreamInfo> list_video_streams(const AVFormatContext& context)
{
    std::vector<VideoStreamInfo> streams;
    for (unsigned index = 0; index < context.nb_streams; ++index) {
        const AVStream& stream = *context.streams[index];
        // Cover art in a music file is stored as a video stream with this flag, and it is no
        // moving picture.
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
            continue;
        // A time base denominator that isn't positive becomes 1, so dividing by it later stays
        // defined.
        streams.push_back(VideoStreamInfo{
            .stream_index = static_cast<int>(index),
            .width = std::max(stream.codecpar->width, 0),
            .height = std::max(stream.codecpar->height, 0),
            .duration_seconds = stream_duration(context, stream),
            .frame_rate = nominal_frame_rate(stream),
            .time_base_num = stream.time_base.num,
            .time_base_den = stream.time_base.den > 0 ? stream.time_base.den : 1,
        });
    }
    return streams;
}

// Whole milliseconds of `value` time-base units, truncated toward zero; av_rescale_rnd keeps the
// product exact where 64 bits would overflow.
std::int64_t milliseconds_of(std::int64_t value, AVRational time_base)
{
    // At a time base of 1/90000, 100000 ticks give 100000 * 1000 / 90000 = 1111.
    return av_rescale_rnd(value, static_cast<std::int64_t>(time_base.num) * 1'000, time_base.den, AV_ROUND_ZERO);
}

// Where the stream ends on the timeline, not how long it is: at 1/1000, a start of 500 and a
// duration of 2000 give 2500. A negative or unknown start counts as 0, and without a usable
// duration or time base there is no end.
std::optional<std::int64_t> stream_end_milliseconds(const AVStream& stream)
{
    if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0 || stream.time_base.num <= 0 || stream.time_base.den <= 0)
        return std::nullopt;
    const std::int64_t start = stream.start_time != AV_NOPTS_VALUE && stream.start_time > 0 ? stream.start_time : 0;
    return milliseconds_of(start + stream.duration, stream.time_base);
}

} // namespace

double seconds_of_ticks(std::int64_t ticks, int num, int den)
{
    // Multiplying before dividing keeps 48800 / 16000 at 3.05 rather than 3.0500000000000003.
    return static_cast<double>(ticks) * num / den;
}

// Kept on the heap because FFmpeg holds its address for the interrupt callback, and that address
// must not change when the MovieFile moves.
struct MovieFile::State {
    InputFormat input;
    std::chrono::milliseconds read_deadline{};
    // Read by FFmpeg's interrupt callback, which runs on the reading thread.
    Clock::time_point deadline{};
    // Remembers that the callback cut a read short, since the code FFmpeg then returns need not
    // say so.
    bool interrupted = false;
    std::vector<AudioStreamInfo> audio_streams;
    std::vector<VideoStreamInfo> video_streams;

    // FFmpeg polls this while it waits for data; a nonzero answer aborts the operation.
    static int interrupt(void* opaque)
    {
        auto* state = static_cast<State*>(opaque);
        if (Clock::now() < state->deadline)
            return 0;
        state->interrupted = true;
        return 1;
    }
};

CoreError deadline_failure()
{
    return CoreError::platform("reading the movie took too long");
}

Result<MovieFile> MovieFile::open(const std::filesystem::path& path, std::chrono::milliseconds read_deadline)
{
    return open_as(path, read_deadline, movie_formats, "movie");
}

Result<MovieFile> MovieFile::open_sound(const std::filesystem::path& path, std::chrono::milliseconds read_deadline)
{
    return open_as(path, read_deadline, sound_formats, "file");
}

Result<MovieFile> MovieFile::open_as(
    const std::filesystem::path& path, std::chrono::milliseconds read_deadline, const char* formats, std::string_view what)
{
    const std::string& native = path.native();
    PELLIX_TRY(check_regular_file(native, what));

    auto state = std::make_unique<State>();
    state->read_deadline = read_deadline;
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr)
        return std::unexpected(call_failure("avformat_alloc_context", AVERROR(ENOMEM)));
    raw->interrupt_callback = AVIOInterruptCB{&State::interrupt, state.get()};

    AVDictionary* options = nullptr;
    // Also holds for whatever the demuxer opens by itself, so a reference to a network address is
    // refused.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", formats, 0);
    // The "file:" prefix keeps a name like "concat:a|b" from choosing a protocol of its own.
    const std::string url = "file:" + native;
    MovieFile movie(std::move(state));
    // Until it is armed, the deadline is the clock's epoch and the first poll would abort the
    // open.
    movie.arm_deadline();
    // On failure avformat_open_input frees the context itself.
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it didn't use in the dictionary, which this frees on
    // every return.
    const Dictionary unused_options(options);
    if (opened < 0) {
        // Asked before looking at the code, because an aborted read could otherwise pass for a
        // damaged file.
        if (movie.interrupted())
            return std::unexpected(deadline_failure());
        // FFmpeg's texts for these ("Invalid data found when processing input", "Invalid argument"
        // for a format off the list) say less than this.
        if (opened == AVERROR_INVALIDDATA || opened == AVERROR(EINVAL))
            return std::unexpected(CoreError::platform(what == "movie" ? "not a movie file" : "not a sound file"));
        return std::unexpected(
            CoreError::platform(fmt::format("could not open the {}: {}", what, error_description(opened))));
    }
    movie.m_state->input.reset(raw);

    // Opening and probing each get the full read_deadline.
    movie.arm_deadline();
    const int found = avformat_find_stream_info(raw, nullptr);
    // Tested before the result, as probing may be cut short and still report success with what it
    // had gathered.
    if (movie.interrupted())
        return std::unexpected(deadline_failure());
    if (found < 0)
        return std::unexpected(call_failure("avformat_find_stream_info", found));
    movie.m_state->audio_streams = list_audio_streams(*raw);
    movie.m_state->video_streams = list_video_streams(*raw);
    return movie;
}

MovieFile::MovieFile(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

// A MovieFile that was moved from has no State, so its other methods must not be called.
MovieFile::MovieFile(MovieFile&&) noexcept = default;
MovieFile& MovieFile::operator=(MovieFile&&) noexcept = default;
MovieFile::~MovieFile() = default;

// The span views State's list: it survives a move of the MovieFile, but not its destruction.
std::span<const AudioStreamInfo> MovieFile::audio_streams() const
{
    return m_state->audio_streams;
}

std::span<const VideoStreamInfo> MovieFile::video_streams() const
{
    return m_state->video_streams;
}

// The latest end among the streams of any kind, cover art aside: video ending at 10000 ms and
// audio at 10020 give 10020. None when neither a stream nor the container knows its duration.
std::optional<std::int64_t> MovieFile::duration_milliseconds() const
{
    const AVFormatContext& context = *m_state->input;
    std::optional<std::int64_t> latest;
    for (unsigned index = 0; index < context.nb_streams; ++index) {
        const AVStream& stream = *context.streams[index];
        if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
            continue;
        if (const auto end = stream_end_milliseconds(stream); end && (!latest || *end > *latest))
            latest = end;
    }
    // The container's own figure is rounded to its movie time scale, so it only stands in.
    if (!latest && context.duration != AV_NOPTS_VALUE && context.duration > 0)
        latest = milliseconds_of(context.duration, AV_TIME_BASE_Q);
    return latest;
}

// Still owned by the MovieFile; callers must not free it.
AVFormatContext* MovieFile::context() const
{
    return m_state->input.get();
}

// Needed before each blocking read, as the time runs from this call. Clearing the flag keeps an
// earlier timeout from being blamed on the next read.
void MovieFile::arm_deadline()
{
    m_state->deadline = Clock::now() + m_state->read_deadline;
    m_state->interrupted = false;
}

bool MovieFile::interrupted() const
{
    return m_state->interrupted;
}

} // namespace pellix_bridge::platform::ffmpeg
