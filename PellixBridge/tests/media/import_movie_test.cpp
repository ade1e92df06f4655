// pellix_import_movie through its C function, on movies made by the ffmpeg command line; copies
// are compared with ffmpeg's own packet checksums.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "movie_reply.hpp"
#include "rotated_movie.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::media {
namespace {

using pellix_testing::run_ffmpeg;
using pellix_testing::run_program;
using pellix_testing::ScratchFolder;

constexpr std::string_view unreadable = "Pellix can't read video from that file. Try an MP4 or MOV.";

// Sorted because a directory iterator promises no order. Hidden files are listed too, so a
// leftover temporary file shows up whatever its name.
std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

nlohmann::json import(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    return module_reply(pellix_import_movie(source.c_str(), destination.c_str()));
}

// Every packet of the video and audio streams with its times, size and checksum.
std::string packet_checksums(const std::filesystem::path& movie)
{
    // The question mark makes audio optional, while a movie without video is an error. Copying the
    // streams makes framemd5 sum the stored packets rather than decoded pictures, so a re-encoded
    // copy would differ.
    const auto result = run_program({"ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(), "-map", "0:v", "-map",
        "0:a?", "-c", "copy", "-f", "framemd5", "-"});
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    return result.output;
}

std::string ffprobe_entries(const std::filesystem::path& movie, const std::string& entries)
{
    // Prints key=value pairs that the tests search for. The exit code is not checked here: a
    // failed probe prints no such pair, so the caller's search fails.
    return run_program({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "compact", movie.string()}).output;
}

// Gives each test an empty bundle folder and a destination inside it that does not exist yet. The
// paths are built from m_folder, so it has to be declared before them.
class ImportMovie : public ::testing::Test {
protected:
    ScratchFolder m_folder;
    std::filesystem::path m_bundle = m_folder / "new.pellix";
    std::filesystem::path m_destination = m_bundle / "recording.mov";

    void SetUp() override { std::filesystem::create_directory(m_bundle); }
};

TEST_F(ImportMovie, RefusesWhatIsNoMovieWithVideoAndCreatesNothing)
{
    const auto notes = m_folder / "notes.mov";
    pellix_testing::write_content(notes, "these are notes\n");
    const auto picture = m_folder / "picture.mov";
    // The muxer and codec are named outright because ffmpeg would otherwise follow the .mov ending
    // and write a movie.
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=32x32", "-frames:v", "1", "-f", "image2", "-c:v", "png",
                  picture.string()}),
        "");
    const auto audio_only = m_folder / "audio.m4a";
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-c:a", "aac", audio_only.string()}), "");
    const auto fifo = m_folder / "fifo.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Serves only the concat case below: both parts are readable movies, so the refusal can't come
    // from a broken part.
    const auto real = m_folder / "real.mov";
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=0.5", "-c:v", "mpeg4", real.string()}), "");

    const std::string cases[] = {
        notes.string(),
        picture.string(),
        audio_only.string(),
        fifo.string(),
        m_folder.path().string(),
        "concat:" + real.string() + "|" + real.string(),
        "http://127.0.0.1:9/movie.mp4",
        (m_folder / "missing.mp4").string(),
    };
    // The bundle is checked after each source, so the trace names the one that left something
    // behind.
    for (const std::string& source : cases) {
        SCOPED_TRACE(source);
        EXPECT_EQ(import(source, m_destination), error_of(unreadable));
        EXPECT_TRUE(names_in(m_bundle).empty());
    }
}

TEST_F(ImportMovie, CopiesThePacketsUnchangedAndKeepsTheRotation)
{
    const auto phone = m_folder / "phone.mp4";
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=2", "-f", "lavfi", "-i", "sine=d=2", "-c:v",
                  "libx264", "-preset", "ultrafast", "-c:a", "aac", phone.string()}),
        "");
    turn_first_track(phone);
    // Makes sure the source really is rotated; without that the check on the copy would say
    // nothing about the import.
    ASSERT_NE(ffprobe_entries(phone, "stream_side_data=rotation").find("rotation=-90"), std::string::npos);
    const nlohmann::json reply = import(phone, m_destination);
    // Must come before the lookup: operator[] on a const JSON object is undefined for a missing
    // key.
    ASSERT_TRUE(reply.contains("durationMs")) << reply;
    // AAC is coded in frames of 1024 samples, about 23 ms at 44.1 kHz, so the length need not be
    // exactly two seconds.
    EXPECT_NEAR(reply["durationMs"].get<double>(), 2000, 30);

    EXPECT_EQ(packet_checksums(m_destination), packet_checksums(phone));
    // The source is an MP4, so the brand shows that the copy was written as QuickTime and not just
    // duplicated byte for byte.
    EXPECT_NE(ffprobe_entries(m_destination, "format_tags=major_brand").find("major_brand=qt"), std::string::npos);
    // The display matrix travels with the stream.
    EXPECT_NE(ffprobe_entries(m_destination, "stream_side_data=rotation").find("rotation=-90"), std::string::npos);
    EXPECT_EQ(names_in(m_bundle), (std::vector<std::string>{"recording.mov"}));
}

TEST_F(ImportMovie, GivesTheCopysLengthInWholeMillisecondsAndReplacesAnOldCopy)
{
    // 109,999 samples at 10 kHz: 10.9999 s, which the container's own millisecond figure rounds up.
    const auto movie = m_folder / "long.mov";
    // The video lasts one second, so the audio sets the length. PCM keeps the exact sample count,
    // which AAC's fixed frames would not.
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=10:d=1", "-f", "lavfi", "-i",
                  "anullsrc=r=10000:cl=mono", "-af", "atrim=end_sample=109999", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
                  movie.string()}),
        "");
    pellix_testing::write_content(m_destination, "an older, broken import");
    // 10.9999 s is 10999.9 ms: cut to whole milliseconds that is 10999, while rounding would give
    // 11000.
    EXPECT_EQ(import(movie, m_destination), (nlohmann::json{{"durationMs", 10999}}));
    EXPECT_EQ(packet_checksums(m_destination), packet_checksums(movie));
    EXPECT_EQ(names_in(m_bundle), (std::vector<std::string>{"recording.mov"}));
}

TEST_F(ImportMovie, AStreamQuickTimeCannotHoldIsRefusedAndTheOldCopyKept)
{
    const auto webm = m_folder / "clip.webm";
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=10:d=0.5", "-c:v", "libvpx-vp9", "-deadline",
                  "realtime", webm.string()}),
        "");
    pellix_testing::write_content(m_destination, "kept");
    // The file can be read as video, so the error is a different one from the message for
    // unreadable sources.
    EXPECT_EQ(import(webm, m_destination), error_of("That video can't be copied as it is."));
    EXPECT_EQ(names_in(m_bundle), (std::vector<std::string>{"recording.mov"}));
    // The list of names would look the same if the old file had been overwritten, so its content
    // is compared as well.
    EXPECT_EQ(pellix_testing::file_content(m_destination), "kept");
}

// Root writes into read-only folders, so as root the case runs again in a child process of this
// program without root's rights (the child sees PELLIX_TEST_READ_ONLY_FOLDER).
TEST(ImportMovieWithoutRights, AReadOnlyFolderFailsAndLeavesNothing)
{
    // The branch taken in the child: the parent has already made the movie and the folder, so only
    // the import and its checks run here.
    if (const char* given = std::getenv("PELLIX_TEST_READ_ONLY_FOLDER")) {
        const std::filesystem::path folder(given);
        const nlohmann::json reply = import(folder.parent_path() / "movie.mov", folder / "recording.mov");
        EXPECT_EQ(reply, error_of("Import failed: could not create the file: Permission denied"));
        EXPECT_TRUE(names_in(folder).empty());
        return;
    }
    ScratchFolder scratch;
    const auto folder = scratch / "read-only.pellix";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(run_ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=10:d=0.5", "-c:v", "mpeg4",
                  (scratch / "movie.mov").string()}),
        "");
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // Without root's rights the permission bits already apply, so no child is needed.
    if (::geteuid() != 0) {
        EXPECT_EQ(import(scratch / "movie.mov", folder / "recording.mov"),
            error_of("Import failed: could not create the file: Permission denied"));
        EXPECT_TRUE(names_in(folder).empty());
        return;
    }
    // The child runs as another user and has to pass through the scratch folder to reach the movie
    // and the read-only folder.
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    // The link gives the full path of the running test program, whatever name or working folder it
    // was started with.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Set before the child starts so that it inherits the variable, and removed afterwards so that
    // a repeat of this test in the parent doesn't take the child's branch.
    ASSERT_EQ(::setenv("PELLIX_TEST_READ_ONLY_FOLDER", folder.c_str(), 1), 0);
    const auto child = run_program({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
        self, "--gtest_filter=ImportMovieWithoutRights.*"});
    ::unsetenv("PELLIX_TEST_READ_ONLY_FOLDER");
    EXPECT_EQ(child.exit_code, 0) << child.output << child.errors;
    // gtest can exit with 0 when its filter matches nothing, so the exit code alone doesn't prove
    // that the case ran.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

} // namespace
} // namespace pellix_bridge::media
