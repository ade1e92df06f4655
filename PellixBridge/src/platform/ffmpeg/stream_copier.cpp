/*
 * Remuxes packets from an open MovieFile into a new container without decoding them. Both public
 * functions build a mapping with one entry per input stream, its output index or -1, and hand it
 * to copy_mapped, which adds the output streams, opens the destination, writes the header, moves
 * the packets and finishes the file. That order is fixed: the streams must exist before the
 * header, and the header settles the time bases the packets are converted to. A copy reads the
 * source to its end and leaves the dropped streams discarded, and nothing here rewinds it.
 */
#include "platform/ffmpeg/stream_copier.hpp"

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "platform/ffmpeg/av_error.hpp"
#include "platform/ffmpeg/handles.hpp"
#include "platform/ffmpeg/output_file.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

using Failure = std::unexpected<StreamCopyFailure>;

Failure failed(std::string description)
{
    return Failure(StreamCopyFailure{StreamCopyFailure::Kind::Failed, std::move(description)});
}

Failure failed_call(std::string_view call, int code)
{
    return failed(fmt::format("{}: {}", call, error_description(code)));
}

// Cover art also has the video type and differs only in its disposition; going by type alone would
// let a music file with a cover count as a movie in copy_streams.
bool copied_stream(const AVStream& stream)
{
    const AVMediaType type = stream.codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO)
        return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
    return type == AVMEDIA_TYPE_AUDIO;
}

// The source's tag is kept when QuickTime knows it for the codec (hvc1 stays hvc1), else the
// muxer chooses.
unsigned int output_codec_tag(const AVOutputFormat& format, const AVCodecParameters& parameters)
{
    unsigned int known = 0;
    // The first lookup asks whether the output container has some tag for this codec, the second
    // whether the source's own tag means the same codec there. Both must hold, since a tag that
    // stands for another codec would mislabel the stream.
    if (parameters.codec_tag != 0 && format.codec_tag != nullptr
        && av_codec_get_tag2(format.codec_tag, parameters.codec_id, &known) != 0
        && av_codec_get_id(format.codec_tag, parameters.codec_tag) == parameters.codec_id)
        return parameters.codec_tag;
    return 0;
}

std::expected<void, StreamCopyFailure> add_stream(AVFormatContext& output, const AVStream& input)
{
    // The new stream belongs to `output`, so the failure paths below have nothing to free.
    AVStream* stream = avformat_new_stream(&output, nullptr);
    if (stream == nullptr)
        return failed_call("avformat_new_stream", AVERROR(ENOMEM));
    const int copied = avcodec_parameters_copy(stream->codecpar, input.codecpar);
    if (copied < 0)
        return failed_call("avcodec_parameters_copy", copied);
    // Has to follow the parameter copy, which brings the source's tag along unchecked.
    stream->codecpar->codec_tag = output_codec_tag(*output.oformat, *input.codecpar);
    // A hint the muxer may refine; keeping the source's units keeps every timestamp exact.
    stream->time_base = input.time_base;
    stream->disposition = input.disposition;
    stream->avg_frame_rate = input.avg_frame_rate;
    stream->r_frame_rate = input.r_frame_rate;
    stream->sample_aspect_ratio = input.sample_aspect_ratio;
    av_dict_copy(&stream->metadata, input.metadata, 0);
    // The display matrix among them: a rotated phone video stays rotated in the copy.
    for (int index = 0; index < input.nb_side_data; ++index) {
        const AVPacketSideData& side = input.side_data[index];
        // Allocates a buffer owned by the output stream; the bytes are copied so that input and
        // output can be freed independently.
        std::uint8_t* data = av_stream_new_side_data(stream, side.type, side.size);
        if (data == nullptr)
            return failed_call("av_stream_new_side_data", AVERROR(ENOMEM));
        std::memcpy(data, side.data, side.size);
    }
    return {};
}

// Writes the streams `mapping` keeps (the output index of each input stream, -1 for the ones left
// out) into a new `format` file, packet for packet.
std::expected<void, StreamCopyFailure> copy_mapped(
    MovieFile& source, const std::filesystem::path& destination, const char* format, std::vector<int> mapping)
{
    AVFormatContext* input = source.context();
    AVFormatContext* raw = nullptr;
    // The container is chosen by its name alone; the destination's extension plays no part.
    const int allocated = avformat_alloc_output_context2(&raw, nullptr, format, nullptr);
    if (allocated < 0 || raw == nullptr)
        return failed_call("avformat_alloc_output_context2", allocated < 0 ? allocated : AVERROR(ENOMEM));
    OutputFormat output(raw);
    // avformat_new_stream numbers streams in order of creation, so the kept entries of `mapping`
    // must count up from 0 in input order, or packets would land in the wrong stream.
    for (unsigned index = 0; index < input->nb_streams; ++index) {
        if (mapping[index] < 0) {
            input->streams[index]->discard = AVDISCARD_ALL;
            continue;
        }
        if (auto added = add_stream(*output, *input->streams[index]); !added)
            return added;
    }

    // Opened only after all streams were added, so a failure up to here leaves the destination
    // untouched.
    const int opened = open_output_file(&output->pb, destination);
    if (opened < 0)
        return failed(fmt::format("could not create the copy: {}", error_description(opened)));
    // The muxer refuses here what the container cannot hold (a VP9 or Opus stream, an unknown tag).
    const int header = avformat_write_header(output.get(), nullptr);
    if (header < 0)
        return Failure(StreamCopyFailure{StreamCopyFailure::Kind::StreamNotSupported, error_description(header)});

    Packet packet(av_packet_alloc());
    if (!packet)
        return failed_call("av_packet_alloc", AVERROR(ENOMEM));
    for (;;) {
        source.arm_deadline();
        const int read = av_read_frame(input, packet.get());
        // Asked before the return code is looked at, so that an abandoned read is reported as a
        // time-out and never taken for the end of the file.
        if (source.interrupted())
            return failed(deadline_failure().message());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            return failed_call("av_read_frame", read);
        const int target = mapping[static_cast<std::size_t>(packet->stream_index)];
        // A demuxer may still deliver packets of a discarded stream. They are released here, as -1
        // must not be used to index the output streams.
        if (target < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        // Writing the header may have replaced the time base add_stream proposed, so the stamps
        // are converted to the one now in force: 48800 in units of 1/16000 s becomes 3050 in units
        // of 1/1000 s, both 3.05 s.
        av_packet_rescale_ts(packet.get(), input->streams[packet->stream_index]->time_base,
            output->streams[target]->time_base);
        // Only now, because the conversion above still finds the input stream by the old index.
        packet->stream_index = target;
        // The byte position in the source means nothing in the new file; -1 marks it as unknown.
        packet->pos = -1;
        // Takes the packet's data, also on failure.
        const int written = av_interleaved_write_frame(output.get(), packet.get());
        if (written < 0)
            return failed_call("writing the copy", written);
    }
    // Writes out packets still queued for interleaving, then the index, without which a player
    // cannot find the samples.
    const int trailer = av_write_trailer(output.get());
    if (trailer < 0)
        return failed_call("finishing the copy", trailer);
    // Closing flushes the last buffered bytes, so a full disk may show only here; the result is
    // checked before the copy counts as done. The call also sets pb to null.
    const int closed = avio_closep(&output->pb);
    if (closed < 0)
        return failed_call("closing the copy", closed);
    return {};
}

} // namespace

std::expected<void, StreamCopyFailure> copy_streams(MovieFile& source, const std::filesystem::path& destination)
{
    const AVFormatContext& input = *source.context();
    std::vector<int> mapping(input.nb_streams, -1);
    int kept = 0;
    bool has_video = false;
    for (unsigned index = 0; index < input.nb_streams; ++index) {
        const AVStream& stream = *input.streams[index];
        if (!copied_stream(stream))
            continue;
        has_video = has_video || stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        // Video, subtitle, audio gives 0, -1, 1.
        mapping[index] = kept++;
    }
    // Decided before copy_mapped runs, so a source without video creates no destination file.
    if (!has_video)
        return Failure(StreamCopyFailure{StreamCopyFailure::Kind::StreamNotSupported, "no video stream"});
    return copy_mapped(source, destination, "mov", std::move(mapping));
}

// `track` counts audio streams only, while the mapping is indexed by all streams. In a file with
// video, audio, audio, track 1 is stream 2 and the mapping becomes -1, -1, 0.
std::expected<void, StreamCopyFailure> copy_audio_track(MovieFile& source, const std::filesystem::path& destination, std::size_t track)
{
    const auto tracks = source.audio_streams();
    if (track >= tracks.size())
        return Failure(StreamCopyFailure{StreamCopyFailure::Kind::NoSuchTrack, fmt::format("the movie has no audio track {}", track)});
    const int stream = tracks[track].stream_index;
    std::vector<int> mapping(source.context()->nb_streams, -1);
    mapping[static_cast<std::size_t>(stream)] = 0;
    // MPEG-4 holds the usual codecs (AAC, ALAC, MP3, Opus); QuickTime's own container, of which it
    // is a profile, takes the rest a movie may have (PCM).
    const AVCodecID codec = source.context()->streams[stream]->codecpar->codec_id;
    // The query answers 1 for yes, 0 for no and a negative code when it cannot tell; only a clear
    // yes selects MPEG-4.
    const bool mpeg4 = avformat_query_codec(av_guess_format("mp4", nullptr, nullptr), codec, FF_COMPLIANCE_NORMAL) == 1;
    return copy_mapped(source, destination, mpeg4 ? "mp4" : "mov", std::move(mapping));
}

} // namespace pellix_bridge::platform::ffmpeg
