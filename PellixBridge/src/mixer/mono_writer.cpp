/*
 * Writes mono float samples as uncompressed PCM packets into a Matroska file through libavformat.
 * Creating a writer sets up the stream, opens the file and writes the header; writing then cuts
 * the samples into packets, time-stamped by a running sample count. Finishing writes the trailer
 * and closes the file, so it comes last and once.
 */
#include "mixer/mono_writer.hpp"

#include <cstring>


#include "mixer/mono_reader.hpp"
#include "platform/ffmpeg/av_error.hpp"
#include "platform/ffmpeg/handles.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace pellix_bridge::mixer {

namespace ffmpeg = platform::ffmpeg;
using pellix_core::CoreError;
using pellix_core::Result;

namespace {

// Turns libav's negative return codes into errors that name the call; zero and positive codes
// count as success.
Result<void> checked(const char* call, int code)
{
    if (code < 0)
        return std::unexpected(ffmpeg::call_failure(call, code));
    return {};
}

} // namespace

struct MonoWriter::State {
    ffmpeg::OutputFormat output;
    // Owned by the output context, so it is not freed separately.
    AVStream* stream = nullptr;
    ffmpeg::Packet packet;
    // Samples taken so far, which is also the next packet's time stamp at 48 kHz.
    std::uint64_t written = 0;
};

MonoWriter::MonoWriter(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

MonoWriter::MonoWriter(MonoWriter&&) noexcept = default;
MonoWriter& MonoWriter::operator=(MonoWriter&&) noexcept = default;
MonoWriter::~MonoWriter() = default;

Result<MonoWriter> MonoWriter::create(const std::filesystem::path& file)
{
    auto state = std::make_unique<State>();
    AVFormatContext* raw = nullptr;
    PELLIX_TRY(checked("avformat_alloc_output_context2", avformat_alloc_output_context2(&raw, nullptr, "matroska", nullptr)));
    // Ownership passes on at once, so that every early return below frees the context.
    state->output.reset(raw);
    state->packet.reset(av_packet_alloc());
    state->stream = avformat_new_stream(raw, nullptr);
    if (state->stream == nullptr || !state->packet)
        return std::unexpected(ffmpeg::call_failure("avformat_new_stream", AVERROR(ENOMEM)));
    AVCodecParameters* parameters = state->stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_PCM_F32LE;
    parameters->sample_rate = mono_rate;
    parameters->bits_per_coded_sample = 32;
    // One mono sample of 32 bits takes 4 bytes.
    parameters->block_align = 4;
    av_channel_layout_default(&parameters->ch_layout, 1);
    // This is a request: writing the header may replace it with the container's own time base.
    state->stream->time_base = AVRational{1, mono_rate};
    // "file:" so that no part of the name is taken for another protocol.
    auto url = "file:" + file.string();
    PELLIX_TRY(checked("avio_open", avio_open(&raw->pb, url.c_str(), AVIO_FLAG_WRITE)));
    PELLIX_TRY(checked("avformat_write_header", avformat_write_header(raw, nullptr)));
    return MonoWriter(std::move(state));
}

Result<void> MonoWriter::write(std::span<const float> samples)
{
    // Packets of at most a second, whatever the caller hands over, so that a reader decodes the
    // file in small frames.
    constexpr std::size_t packet_samples = mono_rate;
    // A block of 100,000 samples becomes packets of 48,000, 48,000 and 4,000.
    for (std::size_t start = 0; start < samples.size(); start += packet_samples)
        PELLIX_TRY(write_packet(samples.subspan(start, std::min(packet_samples, samples.size() - start))));
    return {};
}

Result<void> MonoWriter::write_packet(std::span<const float> samples)
{
    AVPacket* packet = m_state->packet.get();
    // The packet struct is used again each time, since the interleaved write below takes over its
    // data and leaves it blank.
    PELLIX_TRY(checked("av_new_packet", av_new_packet(packet, static_cast<int>(samples.size_bytes()))));
    std::memcpy(packet->data, samples.data(), samples.size_bytes());
    packet->stream_index = m_state->stream->index;
    packet->pts = static_cast<std::int64_t>(m_state->written);
    packet->dts = packet->pts;
    packet->duration = static_cast<std::int64_t>(samples.size());
    // Reads the stream's time base as it stands after the header. If that is milliseconds, time
    // stamp 48,000 becomes 1000.
    av_packet_rescale_ts(packet, AVRational{1, mono_rate}, m_state->stream->time_base);
    m_state->written += samples.size();
    return checked("av_interleaved_write_frame", av_interleaved_write_frame(m_state->output.get(), packet));
}

Result<void> MonoWriter::finish()
{
    // The trailer needs the file still open, so closing follows it. If it fails, the error is
    // returned before the explicit close.
    PELLIX_TRY(checked("av_write_trailer", av_write_trailer(m_state->output.get())));
    return checked("avio_closep", avio_closep(&m_state->output->pb));
}

std::uint64_t MonoWriter::samples_written() const { return m_state->written; }

} // namespace pellix_bridge::mixer
