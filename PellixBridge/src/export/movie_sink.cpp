/*
 * Carries composited frames and their sound into one movie file through the FFmpeg writer. convert
 * fills a picture made by the writer, write encodes it and then pulls sound up to the end of that
 * frame, and finish drains the remaining sound before closing the movie. The writer's count of
 * audio seconds is the clock that write_sound works against.
 */
#include "export/movie_sink.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "export/bt709_planes.hpp"

namespace pellix_bridge::exporting {

using pellix_core::CoreError;
using pellix_core::Result;
namespace ffmpeg = platform::ffmpeg;

namespace {

// Upper bound of one read, which also bounds the size of m_block.
constexpr std::size_t block_frames = 4096;

CoreError writing(const CoreError& cause)
{
    return CoreError::platform("writing: " + cause.message());
}

} // namespace

Result<std::unique_ptr<MovieSink>> MovieSink::create(
    const std::filesystem::path& path, const ffmpeg::ExportMovieFormat& format, std::unique_ptr<mixer::AudioSource> sound)
{
    ffmpeg::ExportMovieFormat movie = format;
    // Follows from whether a source was given, overriding what the caller's format says.
    movie.audio = sound != nullptr;
    auto writer = ffmpeg::ExportMovieWriter::create(path, movie);
    if (!writer)
        return std::unexpected(writing(writer.error()));
    return std::unique_ptr<MovieSink>(new MovieSink(std::move(*writer), movie, std::move(sound)));
}

Result<OutputPicture> MovieSink::convert(const compositor::Canvas& canvas)
{
    auto picture = m_writer.make_picture();
    if (!picture)
        return std::unexpected(writing(picture.error()));
    // The planes have the movie's size, so a canvas of another size must not reach the conversion.
    if (canvas.width() != m_format.width || canvas.height() != m_format.height)
        return std::unexpected(CoreError::platform("writing: the frame is not the movie's size"));
    AVFrame& frame = **picture;
    convert_to_bt709(canvas, {frame.data[0], frame.data[1], frame.data[2], frame.linesize[0], frame.linesize[1],
                                 frame.linesize[2]});
    return OutputPicture{.yuv = std::move(*picture), .canvas = {}};
}

Result<void> MovieSink::write(OutputPicture picture, std::size_t index)
{
    if (auto written = m_writer.write_video(std::move(picture.yuv), static_cast<std::int64_t>(index)); !written)
        return std::unexpected(writing(written.error()));
    // The sound keeps pace with the pictures, so the muxer never holds much of either.
    return write_sound(static_cast<double>(index + 1) / m_format.fps);
}

Result<void> MovieSink::write_sound(double seconds)
{
    if (!m_sound)
        return {};
    while (!m_sound_ended && m_writer.audio_seconds() < seconds) {
        // Rounded up so that the target is reached. At a rate of 48000, a gap of 1/30 s asks for
        // about 1600 frames. The lower bound of 1 avoids an empty request, whose 0 would look like
        // the end.
        const double missing = std::ceil((seconds - m_writer.audio_seconds()) * mixer::mix_rate);
        const auto frames = static_cast<std::size_t>(std::clamp(missing, 1.0, static_cast<double>(block_frames)));
        m_block.resize(frames * mixer::mix_channels);
        auto read = m_sound->read(m_block);
        if (!read)
            return std::unexpected(CoreError::platform("writing: audio: " + read.error().message()));
        if (*read == 0) {
            m_sound_ended = true;
            break;
        }
        // A read may return less than was asked, so only the filled part is written.
        const auto samples = std::span<const float>(m_block).first(*read * mixer::mix_channels);
        if (auto written = m_writer.write_audio(samples); !written)
            return std::unexpected(writing(written.error()));
    }
    return {};
}

Result<void> MovieSink::finish()
{
    // The gap is infinite and is clamped to full blocks, so the loop runs until the source ends.
    PELLIX_TRY(write_sound(std::numeric_limits<double>::infinity()));
    if (auto finished = m_writer.finish(); !finished)
        return std::unexpected(writing(finished.error()));
    return {};
}

} // namespace pellix_bridge::exporting
