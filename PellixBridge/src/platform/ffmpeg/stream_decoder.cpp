/*
 * Turns one stream of a movie into decoded frames. receive asks the decoder for a frame first and
 * calls feed only when none is ready; feed reads on until the decoder accepts a packet of the
 * chosen stream, or flushes the decoder at the end of the file. m_input_ended says that the
 * packets have run out, m_finished that the decoder is drained as well. The object owns the movie,
 * which keeps the container open while frames are decoded.
 */
#include "platform/ffmpeg/stream_decoder.hpp"

#include <fmt/format.h>

#include "platform/ffmpeg/av_error.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

Result<CodecContext> open_codec(const AVStream& stream, std::string_view kind, int threads)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr)
        return std::unexpected(CoreError::platform(
            fmt::format("no decoder for the {} codec {}", kind, avcodec_get_name(stream.codecpar->codec_id))));
    CodecContext decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return std::unexpected(call_failure("avcodec_alloc_context3", AVERROR(ENOMEM)));
    const int copied = avcodec_parameters_to_context(decoder.get(), stream.codecpar);
    if (copied < 0)
        return std::unexpected(call_failure("avcodec_parameters_to_context", copied));
    // Tells the decoder the unit of the packets' time stamps, which the codec parameters do not
    // carry.
    decoder->pkt_timebase = stream.time_base;
    // Must be set before avcodec_open2, which sets up the decoder's threads.
    decoder->thread_count = threads;
    const int opened = avcodec_open2(decoder.get(), codec, nullptr);
    if (opened < 0)
        return std::unexpected(call_failure("avcodec_open2", opened));
    return decoder;
}

} // namespace

Result<StreamDecoder> StreamDecoder::open(MovieFile movie, int stream_index, std::string_view kind, int threads)
{
    AVFormatContext* context = movie.context();
    // The negative case is tested first, so the cast to unsigned cannot turn it into a large
    // index.
    if (stream_index < 0 || static_cast<unsigned>(stream_index) >= context->nb_streams)
        return std::unexpected(CoreError::platform(fmt::format("the movie has no stream {}", stream_index)));
    // The demuxer then skips the other streams' data instead of reading it.
    for (unsigned index = 0; index < context->nb_streams; ++index)
        context->streams[index]->discard = static_cast<int>(index) == stream_index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    CodecContext decoder = PELLIX_TRY(open_codec(*context->streams[stream_index], kind, threads));
    return StreamDecoder(std::move(movie), stream_index, std::move(decoder));
}

StreamDecoder::StreamDecoder(MovieFile movie, int stream_index, CodecContext decoder)
    : m_movie(std::move(movie))
    , m_stream_index(stream_index)
    , m_decoder(std::move(decoder))
    , m_packet(av_packet_alloc())
{
}

Result<bool> StreamDecoder::receive(AVFrame& frame)
{
    // The constructor cannot return an error, so a failed packet allocation is reported here.
    if (!m_packet)
        return std::unexpected(call_failure("av_packet_alloc", AVERROR(ENOMEM)));
    // Once finished, further calls answer false without touching the decoder.
    while (!m_finished) {
        const int received = avcodec_receive_frame(m_decoder.get(), &frame);
        if (received == 0)
            return true;
        if (received == AVERROR_EOF) {
            m_finished = true;
            break;
        }
        // A damaged packet: the decoder wants the next one.
        if (received != AVERROR(EAGAIN) && received != AVERROR_INVALIDDATA)
            return std::unexpected(call_failure("avcodec_receive_frame", received));
        PELLIX_TRY(feed());
    }
    return false;
}

Result<void> StreamDecoder::feed()
{
    // After the flush there is no packet left to give, so another request ends in an error instead
    // of a further read.
    if (m_input_ended)
        return std::unexpected(CoreError::platform("the decoder wants more after the end"));
    for (;;) {
        m_movie.arm_deadline();
        const int read = av_read_frame(m_movie.context(), m_packet.get());
        // Comes before the return code, so that a time-out is reported as one whatever
        // av_read_frame answered.
        if (m_movie.interrupted())
            return std::unexpected(deadline_failure());
        if (read == AVERROR_EOF) {
            m_input_ended = true;
            // The empty packet asks the decoder for what it still holds.
            const int flushed = avcodec_send_packet(m_decoder.get(), nullptr);
            // AVERROR_EOF only says that the decoder had been flushed already.
            if (flushed < 0 && flushed != AVERROR_EOF)
                return std::unexpected(call_failure("avcodec_send_packet", flushed));
            return {};
        }
        if (read < 0)
            return std::unexpected(call_failure("av_read_frame", read));
        // Noted before the unref below, which resets the packet's fields.
        const bool ours = m_packet->stream_index == m_stream_index;
        const int sent = ours ? avcodec_send_packet(m_decoder.get(), m_packet.get()) : 0;
        // The decoder keeps its own reference to what it needs, so the packet is released on every
        // path before it is read into again.
        av_packet_unref(m_packet.get());
        if (!ours || sent == AVERROR_INVALIDDATA)
            continue;
        if (sent < 0)
            return std::unexpected(call_failure("avcodec_send_packet", sent));
        return {};
    }
}

} // namespace pellix_bridge::platform::ffmpeg
