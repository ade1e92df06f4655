#include "writer/muxer.hpp"

#include <algorithm>

#include <unistd.h>

#include "ffmpeg/av_error.hpp"
#include "pellix_encoder/media/ffmpeg_log.hpp"

namespace pellix_encoder::writer {

namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Each fragment is self-contained (empty initial index, offsets from its own header) and starts
// at a keyframe, which the video track makes at least every half second; half a second also ends
// a fragment that has none (a movie without video). The index is written before
// any sample, so it cannot say when a track starts: "frag_discont" puts each track's first time
// into its first fragment instead (without it every track would start at 0 and fall out of sync).
constexpr const char* fragment_flags = "+frag_keyframe+empty_moov+default_base_moof+frag_discont";
// Half a second: what a killed process loses is the fragment being gathered plus the frames in the
// encoder, and that must stay within a second.
constexpr const char* fragment_microseconds = "500000";

} // namespace

Result<Muxer> Muxer::create()
{
    media::route_ffmpeg_log();
    const AVOutputFormat* format = av_guess_format("mov", nullptr, nullptr);
    if (format == nullptr)
        return std::unexpected(CoreError::platform("movie type missing"));
    AVFormatContext* context = nullptr;
    const int allocated = avformat_alloc_output_context2(&context, format, nullptr, nullptr);
    if (allocated < 0 || context == nullptr)
        return std::unexpected(CoreError::platform(ffmpeg::error_description(allocated)));
    return Muxer(ffmpeg::OutputFormat(context));
}

bool Muxer::wants_global_header() const
{
    return (m_context->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

Result<int> Muxer::add_stream(const AVCodecContext& encoder)
{
    AVStream* stream = avformat_new_stream(m_context.get(), nullptr);
    if (stream == nullptr)
        return std::unexpected(ffmpeg::platform_failure("avformat_new_stream", AVERROR(ENOMEM)));
    const int copied = avcodec_parameters_from_context(stream->codecpar, &encoder);
    if (copied < 0)
        return std::unexpected(ffmpeg::platform_failure("avcodec_parameters_from_context", copied));
    stream->time_base = encoder.time_base;
    return stream->index;
}

Result<void> Muxer::open(const std::string& path)
{
    // The "file:" prefix keeps a name with a colon from choosing another protocol.
    const std::string url = "file:" + path;
    const int opened = avio_open2(&m_context->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (opened < 0)
        return std::unexpected(ffmpeg::platform_failure("avio_open2", opened));
    // Without this the I/O buffer holds a fragment back until 32 KiB have gathered, which a
    // still screen may take many seconds to produce; a killed process would lose them.
    m_context->flush_packets = 1;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", fragment_flags, 0);
    av_dict_set(&options, "frag_duration", fragment_microseconds, 0);
    av_dict_set(&options, "use_editlist", "0", 0);
    // Should a negative time still arrive, every track is shifted alike.
    m_context->avoid_negative_ts = AVFMT_AVOID_NEG_TS_MAKE_NON_NEGATIVE;
    const int written = avformat_write_header(m_context.get(), &options);
    const ffmpeg::Dictionary unused_options(options);
    if (written < 0) {
        close();
        return std::unexpected(ffmpeg::platform_failure("avformat_write_header", written));
    }
    m_path = path;
    m_whole_bytes = avio_tell(m_context->pb);
    return {};
}

Result<void> Muxer::write(AVPacket& packet, int stream_index, AVRational time_base)
{
    const std::lock_guard lock(*m_lock);
    // Another track's write failed and closed the file meanwhile.
    if (m_context->pb == nullptr) {
        av_packet_unref(&packet);
        return std::unexpected(m_failure ? *m_failure : CoreError::platform("av_write_frame: the movie is closed"));
    }
    const AVStream& stream = *m_context->streams[stream_index];
    packet.stream_index = stream_index;
    av_packet_rescale_ts(&packet, time_base, stream.time_base);
    const int written = av_write_frame(m_context.get(), &packet);
    av_packet_unref(&packet);
    // A failed write to the file (a full disk) may only show in the I/O context.
    const int failed = written < 0 ? written : std::min(m_context->pb->error, 0);
    if (failed < 0) {
        cut_back_to_whole_fragments();
        m_failure = ffmpeg::platform_failure(written < 0 ? "av_write_frame" : "avio_write", failed);
        return std::unexpected(*m_failure);
    }
    // Every packet is flushed and the muxer keeps a fragment in memory until it is complete, so
    // the file now ends with a whole fragment.
    m_whole_bytes = avio_tell(m_context->pb);
    return {};
}

Result<void> Muxer::finish()
{
    const std::lock_guard lock(*m_lock);
    const int written = av_write_trailer(m_context.get());
    const int error = m_context->pb != nullptr ? m_context->pb->error : 0;
    const int closed = avio_closep(&m_context->pb);
    if (written < 0 || error < 0 || closed < 0)
        cut_back_to_whole_fragments();
    if (written < 0)
        return std::unexpected(ffmpeg::platform_failure("av_write_trailer", written));
    if (error < 0)
        return std::unexpected(ffmpeg::platform_failure("avio_write", error));
    if (closed < 0)
        return std::unexpected(ffmpeg::platform_failure("avio_closep", closed));
    return {};
}

void Muxer::close()
{
    const std::lock_guard lock(*m_lock);
    close_locked();
}

void Muxer::close_locked()
{
    if (m_context->pb != nullptr)
        avio_closep(&m_context->pb);
}

void Muxer::cut_back_to_whole_fragments()
{
    close_locked();
    // Best effort: a movie that cannot be cut still plays up to the torn fragment.
    if (!m_path.empty() && ::truncate(m_path.c_str(), m_whole_bytes) != 0)
        m_path.clear();
}

} // namespace pellix_encoder::writer
