#pragma once

// The movie of an export: one video track encoded from 4:2:0 BT.709 limited-range pictures at
// presentation times i / fps, and, when asked for, one AAC track (48 kHz stereo, 192 kbit/s)
// encoded from interleaved float samples. Every encoder and muxer call is checked; the first
// failure is returned and the writer takes nothing afterwards.
//
// Threads: pictures may be taken (make_picture) on any thread, also while another writes;
// everything else belongs to the one thread that writes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "pellix_core/result.hpp"
#include "platform/ffmpeg/handles.hpp"

namespace pellix_bridge::platform::ffmpeg {

enum class ExportVideoCodec {
    // MPEG-4 file, libx264.
    H264,
    // QuickTime file, libx265 tagged hvc1 (the tag QuickTime players take).
    Hevc,
    // QuickTime file, FFV1: lossless, for comparing an encode with what was drawn.
    Ffv1,
};

struct ExportMovieFormat {
    ExportVideoCodec codec = ExportVideoCodec::H264;
    int width = 0;
    int height = 0;
    int fps = 0;
    // Average video bit rate, bits per second (ignored by FFV1).
    std::int64_t bitrate = 0;
    bool audio = false;
};

class ExportMovieWriter {
public:
    // Opens the encoders and writes the header to `path`, which must exist (it is written over).
    [[nodiscard]] static pellix_core::Result<ExportMovieWriter> create(
        const std::filesystem::path& path, const ExportMovieFormat& format);

    ExportMovieWriter(ExportMovieWriter&&) noexcept;
    ExportMovieWriter& operator=(ExportMovieWriter&&) noexcept;
    ~ExportMovieWriter();

    // A yuv420p picture of the movie's size for the caller to fill: its old content is left over
    // from an earlier picture.
    [[nodiscard]] pellix_core::Result<Frame> make_picture() const;

    // Picture number `index` (from 0, in order).
    [[nodiscard]] pellix_core::Result<void> write_video(Frame picture, std::int64_t index);
    // The next samples of the audio track, left and right interleaved; any count.
    [[nodiscard]] pellix_core::Result<void> write_audio(std::span<const float> interleaved);
    // Seconds of audio handed over so far.
    double audio_seconds() const;

    // Drains both encoders and ends the file.
    [[nodiscard]] pellix_core::Result<void> finish();

private:
    struct State;
    explicit ExportMovieWriter(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace pellix_bridge::platform::ffmpeg
