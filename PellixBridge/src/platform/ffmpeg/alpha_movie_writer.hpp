#pragma once

// A QuickTime movie with one ProRes 4444 video track carrying alpha (signalled as yuva444p10le),
// written from straight-alpha RGBA pictures at the time stamps the caller gives, in the time base
// it gives. Nothing but that track: no audio. Our own encoder makes the frames, on the calling
// thread or beforehand on any (write_encoded); FFmpeg's prores_aw remains for comparison, and
// takes pictures already converted into its form.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "pellix_core/result.hpp"
#include "platform/ffmpeg/alpha_picture.hpp"

namespace pellix_bridge::platform::ffmpeg {

enum class AlphaEncoder {
    own,
    ffmpeg_prores_aw,
};

struct AlphaMovieFormat {
    int width = 0;
    int height = 0;
    // The unit of the time stamps, numerator / denominator seconds, kept as the track's.
    int time_base_num = 1;
    int time_base_den = 1;
    // The nominal frame rate, for the length of the last frame.
    double frame_rate = 0;
    // Threads of prores_aw; 0 lets FFmpeg choose. Our encoder runs on the caller's thread.
    int encoder_threads = 0;
    AlphaEncoder encoder = AlphaEncoder::own;
};

class AlphaMovieWriter {
public:
    // Creates `path` (replacing a file there) and writes the movie's header; errors name the failing
    // FFmpeg call with its description.
    [[nodiscard]] static pellix_core::Result<AlphaMovieWriter> create(
        const std::filesystem::path& path, const AlphaMovieFormat& format);

    AlphaMovieWriter(AlphaMovieWriter&&) noexcept;
    AlphaMovieWriter& operator=(AlphaMovieWriter&&) noexcept;
    ~AlphaMovieWriter();

    // One picture: width × height RGBA pixels, rows `stride` bytes apart, presented at `ticks`.
    [[nodiscard]] pellix_core::Result<void> write(const std::uint8_t* rgba, std::size_t stride, std::int64_t ticks);
    // A picture filled beforehand (on any thread), for prores_aw only; the caller fills it again
    // only after this returns, and may do so while the encoder still works on it.
    [[nodiscard]] pellix_core::Result<void> write(const AlphaPicture& picture, std::int64_t ticks);
    // A frame our encoder made at this movie's size, for the own encoder only.
    [[nodiscard]] pellix_core::Result<void> write_encoded(std::span<const std::uint8_t> frame, std::int64_t ticks);

    // Drains the encoder and ends the movie; the writer takes nothing afterwards.
    [[nodiscard]] pellix_core::Result<void> finish();

private:
    struct State;
    explicit AlphaMovieWriter(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace pellix_bridge::platform::ffmpeg
