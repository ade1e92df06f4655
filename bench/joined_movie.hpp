// A long 1080p30 movie for the import benches, made quickly: one minute of testsrc2 encoded with
// x264's fast preset at 2 Mb/s, with a 440 Hz AAC track, joined `minutes` times without
// re-encoding. The minute ("piece.mp4") is kept in `folder` and used again.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "pellix_testing/audio_movies.hpp"

namespace pellix_bench {

// Empty when made, otherwise ffmpeg's complaint.
inline std::string make_joined_movie(const std::filesystem::path& folder, const std::filesystem::path& movie, int minutes)
{
    const auto piece = folder / "piece.mp4";
    if (!std::filesystem::exists(piece)) {
        const std::string failed = pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=60",
            "-f", "lavfi", "-i", "sine=f=440:r=48000:d=60", "-c:v", "libx264", "-preset", "fast", "-b:v", "2M", "-g",
            "60", "-c:a", "aac", "-b:a", "128k", piece.string()});
        if (!failed.empty())
            return failed;
    }
    const auto list = folder / "pieces.txt";
    {
        std::ofstream out(list);
        for (int minute = 0; minute < minutes; ++minute)
            out << "file 'piece.mp4'\n";
    }
    return pellix_testing::run_ffmpeg(
        {"-f", "concat", "-safe", "0", "-i", list.string(), "-c", "copy", movie.string()});
}

} // namespace pellix_bench
