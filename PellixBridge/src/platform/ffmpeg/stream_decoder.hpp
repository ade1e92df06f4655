#pragma once

// One stream of a movie through its decoder: the stream's packets read and fed in file order, the
// other streams' data skipped by the demuxer. The audio and video readers build on it.

#include <string_view>

#include "pellix_core/result.hpp"
#include "platform/ffmpeg/handles.hpp"
#include "platform/ffmpeg/movie_file.hpp"

namespace pellix_bridge::platform::ffmpeg {

class StreamDecoder {
public:
    // `kind` names the stream in the error for a codec without a decoder ("no decoder for the
    // {kind} codec {name}"). `threads` is the decoder's thread count, 0 for FFmpeg's choice.
    [[nodiscard]] static pellix_core::Result<StreamDecoder> open(
        MovieFile movie, int stream_index, std::string_view kind, int threads = 1);

    StreamDecoder(StreamDecoder&&) noexcept = default;
    StreamDecoder& operator=(StreamDecoder&&) noexcept = default;

    // Decodes into `frame` (unreferenced first by the caller) and answers true, or false once the
    // decoder has given everything, its delayed frames included. Packets the decoder finds damaged
    // are skipped, as players do.
    [[nodiscard]] pellix_core::Result<bool> receive(AVFrame& frame);

    const AVCodecContext& codec() const { return *m_decoder; }
    const AVStream& stream() const { return *m_movie.context()->streams[m_stream_index]; }

private:
    StreamDecoder(MovieFile movie, int stream_index, CodecContext decoder);

    [[nodiscard]] pellix_core::Result<void> feed();

    MovieFile m_movie;
    int m_stream_index = 0;
    CodecContext m_decoder;
    Packet m_packet;
    bool m_input_ended = false;
    bool m_finished = false;
};

} // namespace pellix_bridge::platform::ffmpeg
