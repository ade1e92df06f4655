// The torn end of a fragmented movie, cut where a killed writer could have left it: movies made by
// ffmpeg with the recorder's fragment flags, truncated by hand, then decoded by ffmpeg.

#include "pellix_encoder/writer/torn_fragment.hpp"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "pellix_encoder/media/probe.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/decode_check.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/fragmented_movie.hpp"

namespace pellix_encoder::writer {
namespace {

namespace fs = std::filesystem;
using pellix_testing::decoding_errors;
using pellix_testing::file_content;
using pellix_testing::make_fragmented_movie;
using pellix_testing::run_ffmpeg;
using pellix_testing::ScratchFolder;
using pellix_testing::write_content;

// One box as the file holds it: offset counts from the start of the movie, and size includes the
// box's own 8-byte header, so offset + size is where the next box begins.
struct TopBox {
    std::string type;
    std::uintmax_t offset;
    std::uintmax_t size;
};

// The top-level boxes of a movie the fixture wrote (32-bit sizes only, as ffmpeg writes these).
std::vector<TopBox> top_boxes(const std::string& bytes)
{
    std::vector<TopBox> boxes;
    for (std::uintmax_t offset = 0; offset + 8 <= bytes.size();) {
        // Read as unsigned: where char is signed, a byte of 0x80 or more would be sign-extended
        // and spoil the size it is or-ed into.
        const auto at = [&](std::size_t index) { return static_cast<unsigned char>(bytes[offset + index]); };
        // The size is big-endian: the bytes 00 00 01 08 give 264. The first byte is widened before
        // its shift, since 0x80 << 24 does not fit in an int.
        const std::uintmax_t size = (std::uintmax_t(at(0)) << 24) | (at(1) << 16) | (at(2) << 8) | at(3);
        boxes.push_back({bytes.substr(offset, 8).substr(4), offset, size});
        offset += size;
    }
    return boxes;
}

// The last fragment's index and samples.
std::pair<TopBox, TopBox> last_fragment(const std::vector<TopBox>& boxes)
{
    // Searched from the back, so boxes that follow the last fragment are passed over. The test
    // runs before the decrement: the body sees size - 1 down to 1, index - 1 stays valid, and an
    // empty list ends at once.
    for (std::size_t index = boxes.size(); index-- > 1;)
        if (boxes[index].type == "mdat" && boxes[index - 1].type == "moof")
            return {boxes[index - 1], boxes[index]};
    // Marks the test failed but does not leave it; the caller goes on with two empty boxes at
    // offset 0.
    ADD_FAILURE() << "no fragment";
    return {};
}

class TornFragment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can rely on the
        // movie and its boxes.
        ASSERT_EQ(make_fragmented_movie(m_folder / "whole.mov"), "");
        m_whole = file_content(m_folder / "whole.mov");
        m_boxes = top_boxes(m_whole);
    }

    // Writes the first `length` bytes of the whole movie. Each call uses the same torn.mov, so a
    // test must be done with one cut before it asks for the next.
    fs::path movie_cut_at(std::uintmax_t length)
    {
        const fs::path movie = m_folder / "torn.mov";
        write_content(movie, std::string_view(m_whole).substr(0, length));
        return movie;
    }

    ScratchFolder m_folder;
    std::string m_whole;
    std::vector<TopBox> m_boxes;
};

TEST_F(TornFragment, AMovieCutInItsLastFragmentEndsAtTheFragmentBeforeAndDecodesToItsEnd)
{
    const auto [index, samples] = last_fragment(m_boxes);
    // Where the last moof starts, and so the size expected after every cut below: a fragment goes
    // with its index, however much of either was left.
    const std::uintmax_t before = index.offset;
    const struct {
        const char* where;
        std::uintmax_t length;
    } cases[] = {
        {"half of the samples", samples.offset + samples.size / 2},
        {"the samples' header only", samples.offset + 8},
        {"part of the samples' header", samples.offset + 3},
        {"the index whole, nothing after", samples.offset},
        {"half of the index", index.offset + index.size / 2},
        {"part of the index's header", index.offset + 5},
    };
    const auto whole_ms = pellix_encoder::media::probe_media(m_folder / "whole.mov");
    ASSERT_TRUE(whole_ms.has_value());
    for (const auto& each : cases) {
        SCOPED_TRACE(each.where);
        const fs::path movie = movie_cut_at(each.length);
        const auto cut = cut_torn_fragment(movie);
        ASSERT_TRUE(cut.has_value()) << cut.error().display();
        // The result is the number of bytes removed: with the index at 1000 and the movie cut at
        // 1005, 5 go and 1000 stay.
        EXPECT_EQ(*cut, each.length - before);
        EXPECT_EQ(fs::file_size(movie), before);
        EXPECT_EQ(decoding_errors(movie), "");
        const auto probed = pellix_encoder::media::probe_media(movie);
        ASSERT_TRUE(probed.has_value());
        // The half second of the fragment that went is no longer claimed.
        EXPECT_NEAR(probed->duration_ms, whole_ms->duration_ms - 500, 1);
    }
}

TEST_F(TornFragment, AMovieStillOpenElsewhereIsLeftUntilItIsClosed)
{
    const auto [index, samples] = last_fragment(m_boxes);
    const fs::path movie = movie_cut_at(samples.offset + samples.size / 2);
    const std::uintmax_t torn_size = fs::file_size(movie);
    {
        const int alone = ::open(movie.c_str(), O_RDONLY | O_CLOEXEC);
        // A write lease is granted only while no other descriptor has the file open. EINVAL alone
        // is taken as a file system without leases; the trial descriptor is closed before the
        // writer opens the file.
        const bool leases = ::fcntl(alone, F_SETLEASE, F_WRLCK) == 0 || errno != EINVAL;
        ::fcntl(alone, F_SETLEASE, F_UNLCK);
        ::close(alone);
        if (!leases)
            GTEST_SKIP() << "the scratch folder's file system grants no leases";
    }
    {
        // As a writer still running holds it.
        std::ofstream writer(movie, std::ios::binary | std::ios::app);
        // Append mode keeps the torn bytes, and nothing is written, so the size can be compared
        // with torn_size.
        ASSERT_TRUE(writer.is_open());
        const auto cut = cut_torn_fragment(movie);
        ASSERT_TRUE(cut.has_value()) << cut.error().display();
        // A movie in use is no error: the call succeeds with 0 bytes removed.
        EXPECT_EQ(*cut, 0U);
        EXPECT_EQ(fs::file_size(movie), torn_size);
    }
    // The writer was closed at the end of its block, so the same call now cuts.
    const auto cut = cut_torn_fragment(movie);
    ASSERT_TRUE(cut.has_value()) << cut.error().display();
    EXPECT_EQ(fs::file_size(movie), index.offset);
}

TEST_F(TornFragment, WhatCannotBeToldTornIsLeftAsItIs)
{
    const std::string plain = m_folder / "plain.mov";
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=10:d=2", "-c:v", "mpeg4", plain}), "");
    const std::string plain_bytes = file_content(plain);
    // The third box is the first one after the movie's header here. The undersized box is built
    // with an explicit length of 8, as its text would otherwise end at the first zero byte.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a whole fragmented movie", m_whole},
        {"a movie of one piece, cut short", plain_bytes.substr(0, plain_bytes.size() - 1000)},
        {"fragments without their movie header", m_whole.substr(m_boxes[2].offset)},
        {"a box whose size is under its header's", m_whole.substr(0, m_boxes[2].offset) + std::string("\0\0\0\4moof", 8)},
        {"text", "not a movie at all"},
        {"nothing", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const fs::path movie = m_folder / "kept.mov";
        write_content(movie, each.bytes);
        const auto cut = cut_torn_fragment(movie);
        ASSERT_TRUE(cut.has_value()) << cut.error().display();
        EXPECT_EQ(*cut, 0U);
        // The bytes are compared, not just the size, so a rewrite in place would show too.
        EXPECT_EQ(file_content(movie), each.bytes);
    }
    // Unlike the kept movies above, a file that does not exist is an error, not a cut of 0.
    EXPECT_FALSE(cut_torn_fragment(m_folder / "missing.mov").has_value());
}

} // namespace
} // namespace pellix_encoder::writer
