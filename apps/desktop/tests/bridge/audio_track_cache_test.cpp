// The copies of single audio tracks, made by the media module's real stream copy from movies the
// ffmpeg command line makes, in a scratch recordings folder: made once, made again when the movie
// changes, refused outside a bundle or the scope, and none for a track the movie lacks.

#include "bridge/audio_track_cache.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/asset_range.hpp"
#include "bridge/asset_scope.hpp"
#include "bridge/audio_track_file.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/linked_media_module.hpp"

namespace pellix_desktop_lib::bridge {
namespace {

namespace fs = std::filesystem;
using pellix_testing::run_program;
using pellix_testing::ScratchFolder;

// A missing folder gives the same empty list as an empty one, so a test expecting no names accepts
// both. Sorting is needed because directory_iterator promises no order.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// "codec_type=audio|channels=1" for each stream of the file, as ffprobe sees it.
std::string streams_of(const fs::path& file)
{
    // p=0 leaves out the section name and nk=1 the keys, so a mono track prints "audio|1" and a
    // newline. Each stream has its own line, so comparing with a single line also shows that no
    // other stream came along.
    return run_program({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,channels", "-of", "compact=p=0:nk=1", file.string()})
        .output;
}

class AudioTrackCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(bundle());
        fs::create_directories(recordings() / "Exports");
        fs::create_directories(m_scratch / "elsewhere.pellix");
        ASSERT_EQ(pellix_testing::make_two_tone_movie(movie()), "");
        // The same movie is put in two places the cache must refuse, so a refusal there comes from
        // the place and not from the content.
        fs::copy_file(movie(), recordings() / "Exports" / "Demo.mov");
        fs::copy_file(movie(), m_scratch / "elsewhere.pellix" / "recording.mov");
        // The cache holds this same scope object, so a folder allowed here counts for it although
        // it was built before SetUp ran.
        ASSERT_TRUE(m_scope->allow(recordings(), AssetRootKind::Recordings).has_value());
    }

    fs::path home() const { return m_scratch / "home"; }
    fs::path recordings() const { return home() / "Videos" / "Pellix"; }
    fs::path bundle() const { return recordings() / "Demo.pellix"; }
    fs::path movie() const { return bundle() / "recording.mov"; }
    // SetUp does not make this folder; the cache has to, and the refusal test relies on it not
    // being there beforehand.
    fs::path copies() const { return bundle() / ".audio-tracks"; }

    // The order of these members matters, as they are initialised from top to bottom: the scope
    // takes its home from the scratch folder, and the cache takes the scope and a callback that
    // uses the counter.
    ScratchFolder m_scratch;
    std::shared_ptr<AssetScope> m_scope = std::make_shared<AssetScope>(m_scratch / "home");
    std::atomic<int> m_copies = 0;
    // The media module's copy, counted.
    AudioTrackCache m_cache{m_scope, [this, copy = AudioTrackCache::media_module_copier(linked_module)](const fs::path& from, const fs::path& to, unsigned track) {
                                // Counted before the copy runs, so a failed attempt would count
                                // too.
                                ++m_copies;
                                return copy(from, to, track);
                            }};
};

TEST_F(AudioTrackCacheTest, EachTrackIsCopiedAloneOnceAndReadFromTheCopyAfter)
{
    // In this movie track 0 is the stereo system sound and track 1 the mono microphone. The
    // channel count therefore tells which track a copy holds.
    const auto microphone = m_cache.open(movie().string(), 1);
    ASSERT_TRUE(microphone.has_value()) << describe(microphone.error());
    EXPECT_EQ(fs::path(microphone->path()).parent_path(), copies());
    EXPECT_EQ(streams_of(microphone->path()), "audio|1\n");
    const auto system = m_cache.open(movie().string(), 0);
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(streams_of(system->path()), "audio|2\n");
    EXPECT_EQ(m_copies, 2);

    // The same path with the count still at 2 shows that the copy on disk was used again.
    const auto again = m_cache.open(movie().string(), 1);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->path(), microphone->path());
    EXPECT_EQ(m_copies, 2);
    // Nothing but the two copies: no temporary file is left behind.
    EXPECT_EQ(names_in(copies()).size(), 2u);
}

TEST_F(AudioTrackCacheTest, AChangedMovieIsCopiedAgainAndTheOldCopyRemoved)
{
    const auto first = m_cache.open(movie().string(), 1);
    ASSERT_TRUE(first.has_value());
    // Another movie in its place: a mono 440 Hz microphone now, with another size and time.
    ASSERT_EQ(pellix_testing::make_system_and_microphone_movie(movie()), "");
    // Two files written in quick succession can carry the same time on a coarse clock, so the new
    // movie is moved five seconds ahead to make the change certain.
    fs::last_write_time(movie(), fs::last_write_time(movie()) + std::chrono::seconds(5));
    const auto second = m_cache.open(movie().string(), 1);
    ASSERT_TRUE(second.has_value()) << describe(second.error());
    // A changed movie gets a copy under another name, so the old copy cannot be taken for the new
    // one; the folder listing below shows that the old one is gone.
    EXPECT_NE(second->path(), first->path());
    EXPECT_EQ(m_copies, 2);
    EXPECT_EQ(names_in(copies()), std::vector<std::string>{fs::path(second->path()).filename().string()});
    // The PCM track of that movie, which MPEG-4 cannot hold, is copied into QuickTime's container.
    EXPECT_EQ(streams_of(second->path()), "audio|1\n");
}

TEST_F(AudioTrackCacheTest, WhatCannotBeCopiedIsRefusedAndWritesNothing)
{
    // The link has a bundle's name and lies in the allowed folder, but its target is the bundle
    // outside.
    fs::create_symlink(m_scratch / "elsewhere.pellix", recordings() / "Linked.pellix");
    struct Case {
        const char* name;
        fs::path path;
        unsigned track;
        AssetRefusal refusal;
        unsigned status;
    };
    // The movie has tracks 0 and 1, so 2 is the first number it lacks. The path with dots would
    // resolve to the good movie and is refused all the same. What is not there answers 404, what
    // may not be read 403.
    const Case cases[] = {
        {"a track the movie does not have", movie(), 2, AssetRefusal::NoSuchTrack, 404},
        {"a missing movie", bundle() / "none.mov", 0, AssetRefusal::Missing, 404},
        {"a movie outside a bundle", recordings() / "Exports" / "Demo.mov", 0, AssetRefusal::OutsideScope, 403},
        {"a bundle outside the scope", m_scratch / "elsewhere.pellix" / "recording.mov", 0, AssetRefusal::OutsideScope, 403},
        {"a link to a bundle outside", recordings() / "Linked.pellix" / "recording.mov", 0, AssetRefusal::OutsideScope, 403},
        {"dots in the path", bundle() / ".." / "Demo.pellix" / "recording.mov", 0, AssetRefusal::MalformedPath, 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = m_cache.open(c.path.string(), c.track);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), c.refusal);
        EXPECT_EQ(refusal_status(answer.error()), c.status);
    }
    // The missing track is asked of a movie that may be read, so this also shows that the failed
    // attempt left no partial file in the bundle.
    EXPECT_EQ(names_in(copies()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(recordings() / "Exports" / ".audio-tracks"));
    EXPECT_FALSE(fs::exists(m_scratch / "elsewhere.pellix" / ".audio-tracks"));
}

TEST_F(AudioTrackCacheTest, ACopyFolderThatIsALinkIsNeverWrittenThrough)
{
    fs::create_directories(m_scratch / "outside");
    // The movie itself is fine here; the one thing wrong is that the folder for its copies leads
    // out of the bundle. Both the refusal and the empty target are checked, since an error could
    // still come after a write.
    fs::create_directory_symlink(m_scratch / "outside", copies());
    const auto answer = m_cache.open(movie().string(), 0);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(names_in(m_scratch / "outside"), std::vector<std::string>{});
}

TEST(AudioTrackQuery, OnlyASmallTrackNumberIsATrack)
{
    // The outer result tells whether the query is well formed, the inner optional whether it asks
    // for a track. So "v=2" succeeds with no track, while a bad track number is an error and does
    // not fall back to the whole movie.
    EXPECT_EQ(audio_track_query("").value(), std::nullopt);
    EXPECT_EQ(audio_track_query("v=2").value(), std::nullopt);
    EXPECT_EQ(audio_track_query("audio=0").value(), (AudioTrackRequest{0, false}));
    EXPECT_EQ(audio_track_query("audio=15").value(), (AudioTrackRequest{15, false}));
    EXPECT_EQ(audio_track_query("audio=1&probe").value(), (AudioTrackRequest{1, true}));
    // 15 is the highest track, so 16 is just past the end. The twelve nines exceed 32 bits and
    // must be refused, not wrapped round to a small number.
    for (const char* query : {"audio=", "audio=16", "audio=-1", "audio=1&x", "audio=01x", "audio=999999999999", "audio=&probe"})
        EXPECT_FALSE(audio_track_query(query).has_value()) << query;
    // The copies go beside the movie when its folder is a bundle. A folder called just ".pellix"
    // has no name before the ending and does not count as one.
    EXPECT_EQ(audio_track_folder("/v/Demo.pellix/recording.mov"), "/v/Demo.pellix/.audio-tracks");
    EXPECT_EQ(audio_track_folder("/v/Exports/Demo.mov"), std::nullopt);
    EXPECT_EQ(audio_track_folder("/v/.pellix/recording.mov"), std::nullopt);
}

} // namespace
} // namespace pellix_desktop_lib::bridge
