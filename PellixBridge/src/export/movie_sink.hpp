#pragma once

// The frames of a movie export: each canvas converted to 4:2:0 BT.709 on the compositing thread,
// then encoded and muxed with the sound pulled up to the end of each frame.

#include <filesystem>
#include <memory>
#include <vector>

#include "export/frame_sink.hpp"
#include "mixer/audio_source.hpp"
#include "platform/ffmpeg/export_movie_writer.hpp"

namespace pellix_bridge::exporting {

class MovieSink final : public FrameSink {
public:
    // Failures read "writing: " and the cause.
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<MovieSink>> create(const std::filesystem::path& path,
        const platform::ffmpeg::ExportMovieFormat& format, std::unique_ptr<mixer::AudioSource> sound);

    pellix_core::Result<OutputPicture> convert(const compositor::Canvas& canvas) override;
    pellix_core::Result<void> write(OutputPicture picture, std::size_t index) override;
    // Writes the rest of the sound, then ends the movie.
    pellix_core::Result<void> finish() override;

private:
    MovieSink(platform::ffmpeg::ExportMovieWriter writer, platform::ffmpeg::ExportMovieFormat format,
        std::unique_ptr<mixer::AudioSource> sound)
        : m_writer(std::move(writer))
        , m_format(format)
        , m_sound(std::move(sound))
    {
    }

    // Sound until `seconds` of it are written, or all of it.
    [[nodiscard]] pellix_core::Result<void> write_sound(double seconds);

    platform::ffmpeg::ExportMovieWriter m_writer;
    platform::ffmpeg::ExportMovieFormat m_format;
    std::unique_ptr<mixer::AudioSource> m_sound;
    bool m_sound_ended = false;
    std::vector<float> m_block;
};

} // namespace pellix_bridge::exporting
