// The stream copier writing where a file already is: a new copy opens a file that exists without
// truncating it, so what an older, longer file held must still be gone.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "platform/ffmpeg/stream_copier.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

// Reads raw bytes, blanks included. A file that cannot be opened gives an empty string, which is
// why the test first checks that the reference copy is not tiny.
std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(StreamCopier, ACopyIsTheSameIntoANewAnEmptyAndALongerFile)
{
    const pellix_testing::ScratchFolder folder;
    const auto movie = folder / "movie.mp4";
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=30:d=1", "-f", "lavfi", "-i",
                  "sine=d=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", movie.string()}),
        "");
    // Opens the movie anew for each copy, so each reads from the start. A failed ASSERT leaves
    // only this lambda; the checks after the call still run.
    const auto copy_to = [&](const std::filesystem::path& destination) {
        auto source = MovieFile::open(movie);
        ASSERT_TRUE(source) << source.error().message();
        const auto copied = copy_streams(*source, destination);
        ASSERT_TRUE(copied) << copied.error().description;
    };
    const auto fresh = folder / "fresh.mov";
    copy_to(fresh);
    const std::string expected = file_bytes(fresh);
    ASSERT_GT(expected.size(), 1000U);

    const auto empty = folder / "empty.mov";
    pellix_testing::write_content(empty, "");
    copy_to(empty);
    // Compared inside EXPECT_TRUE so that a failure does not print the movie's bytes.
    EXPECT_TRUE(file_bytes(empty) == expected);

    const auto longer = folder / "longer.mov";
    // Three times the copy's length: if the file were not cut to size, two thirds of it would
    // remain behind the new movie. The size is checked first, as it gives a readable failure.
    pellix_testing::write_content(longer, std::string(expected.size() * 3, 'x'));
    copy_to(longer);
    EXPECT_EQ(std::filesystem::file_size(longer), expected.size());
    EXPECT_TRUE(file_bytes(longer) == expected);
}

} // namespace
} // namespace pellix_bridge::platform::ffmpeg
