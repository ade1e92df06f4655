#pragma once

// The export's extras: a click at each click time and the background music, looped, ducked under
// speech and faded in and out, laid out on the output timeline and made block by block as the
// mixer pulls them (nothing the length of the export is held or written).
//
// The extras last trunc(durationMs / 1000 × 48000) + 1 frames. A click at c ms starts at frame
// trunc(c / 1000 × 48000); the part of a click outside the extras is dropped, overlapping clicks
// add. The music's gain at frame t follows the duck gains (one for every 100 ms, interpolated,
// the last one held), then the half-second fade-in and the two-second fade-out (the smaller of
// the two while both apply).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mixer/audio_source.hpp"
#include "mixer/click_sound.hpp"
#include "mixer/music_loop.hpp"

namespace pellix_bridge::mixer {

struct MusicRequest {
    std::filesystem::path path;
    // Linear factor.
    double volume = 1;
    // One gain for every 100 ms of the output timeline from zero; may be empty.
    std::vector<double> duck_gains;
};

struct ExtrasRequest {
    std::optional<double> duration_ms;
    // Click times on the output timeline, in milliseconds.
    std::vector<double> clicks_ms;
    std::optional<MusicRequest> music;
};

inline constexpr std::string_view music_left_out_prefix = "The music was left out: ";

struct PreparedExtras;

class ExtrasSource final : public AudioSource {
public:
    // Opens and checks the music (see MusicLoop) and draws the click once from `random`.
    [[nodiscard]] static PreparedExtras prepare(
        const ExtrasRequest& request, const RandomSource& random, std::uint64_t music_memory = music_memory_frames);

    ExtrasSource(ExtrasSource&&) noexcept = default;
    ExtrasSource& operator=(ExtrasSource&&) noexcept = default;

    std::uint64_t frames() const override { return m_frames; }
    [[nodiscard]] pellix_core::Result<std::size_t> read(std::span<float> interleaved) override;

private:
    ExtrasSource(std::uint64_t frames, std::vector<float> click, std::vector<std::int64_t> click_starts,
        std::optional<MusicLoop> music, MusicRequest music_request);

    void add_clicks(std::span<float> interleaved, std::uint64_t first, std::size_t count);
    [[nodiscard]] pellix_core::Result<void> add_music(std::span<float> interleaved, std::uint64_t first, std::size_t count);
    double music_gain(std::uint64_t frame) const;

    std::uint64_t m_frames = 0;
    std::vector<float> m_click;
    // Start frames of the clicks, sorted; m_next_click is the first whose sound may still lie ahead.
    std::vector<std::int64_t> m_click_starts;
    std::size_t m_next_click = 0;
    std::optional<MusicLoop> m_music;
    double m_music_volume = 1;
    std::vector<double> m_duck_gains;
    std::vector<float> m_music_block;
    std::uint64_t m_position = 0;
};

struct PreparedExtras {
    // None when the export has no extras: no positive length, or neither clicks nor music.
    std::optional<ExtrasSource> extras;
    // "The music was left out: <cause>" when the music could not be read; the clicks remain.
    std::optional<std::string> warning;
};

} // namespace pellix_bridge::mixer
