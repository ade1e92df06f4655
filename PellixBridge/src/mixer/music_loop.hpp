#pragma once

// The background music as the extras play it: the file decoded at 48 kHz stereo, over and over
// without a gap, for as long as the export lasts.
//
// The file is decoded once when it is opened, up to the export's length, so that a file that
// cannot be read, or fails part-way, is found before any of it is played: music is left out
// whole rather than cut short or looped early. A short file is kept in memory after that pass; a
// long one is read again from the start each time round.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "pellix_core/result.hpp"
#include "platform/ffmpeg/audio_reader.hpp"

namespace pellix_bridge::mixer {

// Music up to this many frames (20 s) is looped from memory.
inline constexpr std::uint64_t music_memory_frames = 20 * 48'000;

class MusicLoop {
public:
    // None when the file decodes to no sound at all. Only a regular local file in a movie or
    // sound container is opened; its failures are the reader's platform errors.
    [[nodiscard]] static pellix_core::Result<std::optional<MusicLoop>> open(
        const std::filesystem::path& path, std::uint64_t frames_needed,
        std::uint64_t memory_frames = music_memory_frames);

    MusicLoop(MusicLoop&&) noexcept = default;
    MusicLoop& operator=(MusicLoop&&) noexcept = default;

    // Frames of one pass of the music (at most the export's length).
    std::uint64_t length() const { return m_length; }

    // The next frames of the endless loop, interleaved stereo; fills all of `interleaved`. A
    // failure reading the file again is passed on.
    [[nodiscard]] pellix_core::Result<void> read(std::span<float> interleaved);

private:
    MusicLoop(std::filesystem::path path, std::uint64_t length, std::vector<float> kept)
        : m_path(std::move(path))
        , m_length(length)
        , m_kept(std::move(kept))
    {
    }

    [[nodiscard]] pellix_core::Result<void> refill();

    std::filesystem::path m_path;
    std::uint64_t m_length = 0;
    // The whole pass, interleaved, when it is short enough; empty otherwise.
    std::vector<float> m_kept;
    // Frame of the current pass the next read starts at.
    std::uint64_t m_position = 0;
    // Streaming: the open reader and what is left of its last chunk.
    std::optional<platform::ffmpeg::AudioReader> m_reader;
    std::vector<float> m_pending;
    std::size_t m_pending_offset = 0;
};

} // namespace pellix_bridge::mixer
