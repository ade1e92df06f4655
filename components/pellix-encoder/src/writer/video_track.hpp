#pragma once

// The H.264 track: frames of any supported picture format and size, scaled to the track's size.

#include <deque>
#include <memory>

#include "pellix_encoder/writer/settings.hpp"
#include "writer/encoded_track.hpp"

namespace pellix_encoder::writer {

class VideoTrack final : public EncodedTrack {
public:
    // Opens the encoder for the settings and adds its stream to the muxer.
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<VideoTrack>> create(
        const VideoSettings& settings, Muxer& muxer);

    [[nodiscard]] pellix_core::Result<bool> write(
        const OwnedSample& sample, std::optional<std::int64_t> end_ns, Muxer& muxer) override;
    [[nodiscard]] pellix_core::Result<void> flush(std::int64_t end_ns, Muxer& muxer) override;
    [[nodiscard]] std::uint64_t left_out_past_end() const override { return m_left_out_past_end; }

private:
    VideoTrack(ffmpeg::CodecContext encoder, ffmpeg::Frame frame, ffmpeg::Packet packet, ffmpeg::Packet held,
        int stream_index);

    // The encoder's first frames are slow (x264 allocates a picture for each frame it holds and its
    // threads start their work; swscale builds its converter): over a second on a busy machine, in
    // which the capture's queue overflowed and the movie's start lost its frames. They are spent
    // here, before any capture, on black pictures that the movie never gets.
    std::int64_t ticks_of(std::int64_t nanoseconds) const;
    // Frames keep their real times to within a frame, on the grid of the nominal rate that the
    // first frame starts. At their uneven grab times, tools that step through a movie at its rate
    // (ffmpeg with its defaults) saw two frames fall on one step and reported times going
    // backwards, and could not tell the rate from the frame times (90000/1, the clock's). None
    // when the frame has no place on the grid after the one before.
    std::optional<std::int64_t> place_on_grid(std::int64_t ticks);
    pellix_core::Result<void> warm_up();
    pellix_core::Result<void> discard_warm_up_packets();
    pellix_core::Result<void> convert(const OwnedSample& sample);
    pellix_core::Result<void> drain(std::optional<std::int64_t> end_ns, Muxer& muxer);
    pellix_core::Result<void> write_held(std::int64_t next_ticks, Muxer& muxer);

    ffmpeg::CodecContext m_encoder;
    ffmpeg::Frame m_frame;
    ffmpeg::Packet m_packet;
    // The newest encoded packet, written once the next one shows how long it lasts.
    ffmpeg::Packet m_held;
    bool m_holding = false;
    std::uint64_t m_left_out_past_end = 0;
    ffmpeg::ScaleContext m_scaler;
    int m_stream_index;
    std::int64_t m_frame_ticks; // one frame at the nominal rate
    std::int64_t m_warm_up_ticks = 0; // how far the encoder's times are ahead of the track's
    std::optional<std::int64_t> m_grid_origin_ticks; // the first frame's time
    std::deque<std::int64_t> m_real_times; // of the frames in the encoder, in nanoseconds
    std::optional<std::int64_t> m_last_ticks; // of the newest frame sent
    std::optional<std::int64_t> m_last_keyframe_ticks;
};

} // namespace pellix_encoder::writer
