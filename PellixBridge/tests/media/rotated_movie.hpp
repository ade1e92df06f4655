#pragma once

// A QuickTime movie whose first track is shown turned a quarter clockwise, as a phone held upright
// stores its video: the picture keeps its stored size and the track header's matrix turns it.
// ffmpeg 5.1's command line cannot write that matrix, so the header is changed in place.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::media {

inline void turn_first_track(const std::filesystem::path& movie)
{
    std::string bytes = pellix_testing::file_content(movie);
    const std::size_t box = bytes.find("tkhd");
    ASSERT_NE(box, std::string::npos);
    ASSERT_EQ(bytes[box + 4], 0) << "a version 0 track header";
    // Matrix a, b, u, c, d, v, x, y, w (16.16, w 2.30) after version, flags, times, id, duration,
    // reserved words, layer, group and volume: 0 1 0 / -1 0 0 / 0 0 1.
    const std::array<std::uint32_t, 9> matrix{0, 0x00010000, 0, 0xFFFF0000, 0, 0, 0, 0, 0x40000000};
    std::size_t at = box + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 8 + 2 + 2 + 2 + 2;
    for (const std::uint32_t value : matrix)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes[at++] = static_cast<char>((value >> shift) & 0xFF);
    pellix_testing::write_content(movie, bytes);
}

} // namespace pellix_bridge::media
