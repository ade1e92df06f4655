#pragma once

// A movie written in fragments as the recorder writes them, for the tests of what a killed
// writer leaves.

#include <filesystem>
#include <string>

#include "pellix_testing/audio_movies.hpp"

namespace pellix_testing {

// 2.5 s of 10 fps video in fragments of half a second (a key frame each); ffmpeg's error text.
inline std::string make_fragmented_movie(const std::filesystem::path& movie)
{
    return run_ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=10:d=2.5", "-c:v", "mpeg4", "-g", "5",
        "-movflags", "+frag_keyframe+empty_moov+default_base_moof+frag_discont", "-frag_duration", "500000",
        movie.string()});
}

} // namespace pellix_testing
