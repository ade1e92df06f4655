// SubRip files of a recording's caption tracks written beside an export, from a real bundle
// folder with caption files written by the transcription side.

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "pellix_core/log/log.hpp"
#include "pellix_export/captions/caption_files.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_transcribe/captions/caption_files.hpp"

namespace pellix_export::captions {
namespace {

namespace fs = std::filesystem;
using pellix_core::domain::editor::ClipSegment;
using pellix_core::domain::transcript::CaptionTrack;
using pellix_core::domain::transcript::Speaker;
using pellix_testing::file_content;
using pellix_testing::ScratchFolder;

// Every file below `root`, as paths relative to it.
std::set<std::string> files_below(const fs::path& root)
{
    // The set sorts the names, so comparisons don't depend on the order in which the folder is
    // walked. The iterator throws if root does not exist, so the folder must be made before it is
    // listed.
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory())
            out.insert(fs::relative(entry.path(), root).string());
    }
    return out;
}

// Each test gets its own scratch folder with a bundle holding an English track and its German
// translation, an empty exports folder and one cut list. Tests add tracks or damage the folders
// before they call write_caption_files.
class CaptionFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(bundle);
        fs::create_directories(exports);
        // One cue lies inside the first segment, one runs from 4000 to 9000 across the cut and has
        // a line break, and one lies in the second segment and is longer than a line.
        add_track({"en", false,
            {{1000, 2000, Speaker::You, "Hello there"},
                {4000, 9000, Speaker::Others, "a cue\nof two lines"},
                {9500, 9800, Speaker::You, "this caption is far too long to fit one line on the screen"}}});
        add_track({"de", true, {{1000, 2000, Speaker::You, "Hallo"}}});
    }

    void add_track(const CaptionTrack& track)
    {
        // A failed ASSERT leaves only this helper. During SetUp it still keeps the test body from
        // running, but when a test calls add_track itself, the test goes on.
        ASSERT_TRUE(pellix_transcribe::captions::write_caption_files(bundle, track));
    }

    void write_raw(std::string_view name, std::string_view text)
    {
        // The stream creates no folders, so this relies on SetUp having written tracks into
        // captions. The temporary stream closes at the end of the statement, which makes the text
        // readable at once.
        std::ofstream(bundle / "captions" / name) << text;
    }

    // Declared first because bundle and exports are initialised from it.
    ScratchFolder scratch;
    fs::path bundle = scratch / "Rec.pellix";
    fs::path exports = scratch / "Exports";
    // Recording time 5000 to 8000 is cut out. The second segment therefore starts at output 5000,
    // and recording 9000 becomes output 6000.
    std::vector<ClipSegment> segments{{0, 5000, 1}, {8000, 12'000, 1}};
};

TEST_F(CaptionFiles, EveryTrackGetsItsFileOnTheEditedTimeline)
{
    write_caption_files(bundle, segments, exports / "Demo.mov");

    EXPECT_EQ(files_below(exports), (std::set<std::string>{"Demo.de.srt", "Demo.en.srt"}));
    // The cue across the cut is joined again and written on one line; the long one wrapped anew.
    EXPECT_EQ(file_content(exports / "Demo.en.srt"),
        "1\n00:00:01,000 --> 00:00:02,000\nHello there\n\n"
        "2\n00:00:04,000 --> 00:00:06,000\na cue of two lines\n\n"
        "3\n00:00:06,500 --> 00:00:06,800\nthis caption is far too long\nto fit one line on the screen\n");
    EXPECT_EQ(file_content(exports / "Demo.de.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHallo\n");

    // A second export names its own files.
    write_caption_files(bundle, segments, exports / "Demo 2.mov");
    EXPECT_TRUE(fs::exists(exports / "Demo 2.en.srt"));
    EXPECT_TRUE(fs::exists(exports / "Demo 2.de.srt"));
}

TEST_F(CaptionFiles, LanguageWithARegionNamesTheFile)
{
    add_track({"en-US", false, {{0, 500, Speaker::You, "hi"}}});
    // Only the movie's extension is dropped; the space in its name and the region in the language
    // are kept.
    write_caption_files(bundle, segments, exports / "Demo 2.mp4");
    EXPECT_EQ(file_content(exports / "Demo 2.en-US.srt"), "1\n00:00:00,000 --> 00:00:00,500\nhi\n");
}

TEST_F(CaptionFiles, BrokenAndUnsafeTracksAreSkippedAndNothingLandsElsewhere)
{
    write_raw("broken.json", R"({"language":"fr","isTranslation":false,"cues":[)");
    // A language becomes part of a file name, so one with a path separator would point to another
    // folder.
    write_raw("evil.json", R"({"language":"../x","isTranslation":false,"cues":[{"startMs":0,"endMs":10,"speaker":"you","text":"x"}]})");
    write_raw("slash.json", R"({"language":"a/b","isTranslation":false,"cues":[]})");
    // Listed after the raw tracks are written and over the whole scratch folder, so the difference
    // shows what the export adds, even outside exports.
    const auto before = files_below(scratch.path());

    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink scoped(sink);
    write_caption_files(bundle, segments, exports / "Demo.mov");

    auto after = files_below(scratch.path());
    for (const auto& name : before)
        after.erase(name);
    EXPECT_EQ(after, (std::set<std::string>{"Exports/Demo.de.srt", "Exports/Demo.en.srt"}));
    // A skipped track leaves no log record, unlike a failed write.
    EXPECT_TRUE(sink->records().empty());
}

TEST_F(CaptionFiles, AFailedWriteIsLoggedAndTheOthersAreStillWritten)
{
    // A folder where the English file should go cannot be replaced by a file.
    fs::create_directories(exports / "Demo.en.srt" / "inside");
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink scoped(sink);
    write_caption_files(bundle, segments, exports / "Demo.mov");

    EXPECT_TRUE(fs::is_regular_file(exports / "Demo.de.srt"));
    const auto records = sink->records();
    // Fatal, because the lines below index the first record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, pellix_core::log::Level::Warn);
    EXPECT_EQ(records[0].target, "pellix_export::service");
    EXPECT_EQ(records[0].message, "could not write caption file");
    EXPECT_FALSE(records[0].field("err").empty());
}

TEST_F(CaptionFiles, NoCaptionsFolderWritesNothing)
{
    fs::remove_all(bundle / "captions");
    write_caption_files(bundle, segments, exports / "Demo.mov");
    // Here the bundle itself is missing, not just its captions folder; neither call may throw.
    write_caption_files(scratch / "missing.pellix", segments, exports / "Demo.mov");
    EXPECT_TRUE(files_below(exports).empty());
}

} // namespace
} // namespace pellix_export::captions
