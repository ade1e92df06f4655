#pragma once

// The module's movie reading, on libavformat. Open a file with MovieFile::open, look at its audio
// and video streams, then hand it to a reader of one stream (AudioReader decodes one audio stream
// into a format the caller chooses, in timed chunks; VideoReader decodes one video stream into
// timed pictures of a pixel format and size the caller chooses) or to the stream copier:
//
//   auto movie = PELLIX_TRY(MovieFile::open(path));
//   auto reader = PELLIX_TRY(AudioReader::open(std::move(movie), 0, {16000, 1, SampleFormat::S16}));
//   while (auto chunk = PELLIX_TRY(reader.next())) { ... chunk->samples<std::int16_t>() ... }
//
//   auto reader = PELLIX_TRY(VideoReader::open(std::move(movie), 0, {.pixel_format = PixelFormat::Bgr24}));
//   while (auto frame = PELLIX_TRY(reader.next())) { ... frame->seconds, frame->planes[0] ... }
//
// Only regular local files in a movie container are opened, through FFmpeg's "file" protocol
// alone: no URL, playlist, device or FIFO, and no still picture posing as a one-frame movie. Every
// blocking FFmpeg call gets its own deadline (the interrupt callback), so a file that stops
// answering ends the read with an error instead of holding the calling thread for ever.
//
// Threads: a MovieFile and its readers belong to one thread at a time; separate files may be read
// on separate threads at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pellix_core/result.hpp"

struct AVFormatContext;

namespace pellix_bridge::platform::ffmpeg {

// How long one blocking read (opening, reading a packet) may take before it is abandoned.
inline constexpr std::chrono::milliseconds default_read_deadline{10'000};

struct AudioStreamInfo {
    // Index among all streams of the file (video included).
    int stream_index = 0;
    // Channels of the stream's format; 0 when the file does not say.
    int channels = 0;
    // Length of the stream in seconds: its own duration, else the file's, else 0.
    double duration_seconds = 0;
};

struct VideoStreamInfo {
    // Index among all streams of the file (audio included).
    int stream_index = 0;
    // The coded picture size in pixels as the file states it, before any display rotation the
    // file asks for; frames may still differ.
    int width = 0;
    int height = 0;
    // Length of the stream in seconds: its own duration, else the file's, else 0.
    double duration_seconds = 0;
    // The nominal frame rate (the average, else the real base rate); 0 when the file does not say.
    double frame_rate = 0;
    // The unit of the stream's time stamps, in seconds: numerator / denominator.
    int time_base_num = 0;
    int time_base_den = 1;
};

class MovieFile {
public:
    // An empty path, one holding a NUL byte, a missing file, anything but a regular file and a
    // file that is no QuickTime/MPEG-4 or Matroska/WebM movie fail with a platform error naming
    // the cause; a read that outlasts `read_deadline` fails with "reading the movie took too long".
    [[nodiscard]] static pellix_core::Result<MovieFile> open(
        const std::filesystem::path& path, std::chrono::milliseconds read_deadline = default_read_deadline);
    // As open, also taking the sound files music comes in (CAF, WAV, W64, AIFF, MP3, FLAC, Ogg,
    // ADTS AAC); still no picture, playlist or concatenating format. Its errors speak of "the
    // file" ("could not open the file: …", "not a sound file").
    [[nodiscard]] static pellix_core::Result<MovieFile> open_sound(
        const std::filesystem::path& path, std::chrono::milliseconds read_deadline = default_read_deadline);

    MovieFile(MovieFile&&) noexcept;
    MovieFile& operator=(MovieFile&&) noexcept;
    ~MovieFile();

    // The audio streams in the file's stream order (the movie's track order).
    std::span<const AudioStreamInfo> audio_streams() const;
    // The video streams in the file's stream order, attached pictures (cover art) left out.
    std::span<const VideoStreamInfo> video_streams() const;

    // The movie's length in whole milliseconds, truncated: the latest end of its streams, each
    // computed exactly from its time base. None when no stream has a known, finite length.
    std::optional<std::int64_t> duration_milliseconds() const;

    // For the readers of this folder: the open container, and the deadline of the next blocking
    // call. `arm_deadline` starts a new deadline; `interrupted` tells whether the last call was
    // abandoned for it.
    AVFormatContext* context() const;
    void arm_deadline();
    bool interrupted() const;

private:
    struct State;
    [[nodiscard]] static pellix_core::Result<MovieFile> open_as(
        const std::filesystem::path& path, std::chrono::milliseconds read_deadline, const char* formats,
        std::string_view what);
    explicit MovieFile(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

// Seconds of `ticks` stamps of `num`/`den` seconds each, multiplied before divided so that exact
// values (48800 / 16000) stay exact.
double seconds_of_ticks(std::int64_t ticks, int num, int den);

// Platform "reading the movie took too long".
pellix_core::CoreError deadline_failure();

} // namespace pellix_bridge::platform::ffmpeg
