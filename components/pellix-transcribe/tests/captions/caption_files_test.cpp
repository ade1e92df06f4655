/*
 * Pins the caption files on disk: which three are written for a track, their exact bytes, what
 * reading gives back and what is left when a step fails. The tests work in scratch folders, where
 * they write tracks with write_caption_files or put raw text in place with write_content, then
 * read or list. Folder contents are compared by name through tree_of, so a stray temporary file or
 * folder shows up too.
 */
#include "pellix_transcribe/captions/caption_files.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_checks.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_transcribe::captions {
namespace {

namespace fs = std::filesystem;
using pellix_core::ErrorKind;
using pellix_core::domain::transcript::CaptionTrack;
using pellix_core::domain::transcript::Speaker;
using pellix_testing::file_content;
using pellix_testing::ScratchFolder;
using pellix_testing::write_content;
using testing::failure_of;
using testing::tree_of;

const fs::path golden_folder = fs::path(PELLIX_TRANSCRIBE_TEST_DATA) / "captions";

// The track of the golden files: markup characters, a line long enough to wrap, an empty line
// inside a text, and a cue at 100 hours.
CaptionTrack golden()
{
    // A new value at each call, so a test may change its copy. The second cue starts at 1200,
    // before the first ends at 1500, and 360000000 ms is 100 × 3600000, an hour count of three
    // digits.
    return {"en-US", false,
        {
            {0, 1500, Speaker::You, "Welcome to the R&D <b> review"},
            {1200, 4800, Speaker::Others, "Thanks, everyone, for joining the quarterly planning call today"},
            {360000000, 360002500, Speaker::You, "Grüße\n\nbis später"},
        }};
}

std::vector<CaptionTrack> listed(const fs::path& folder)
{
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    EXPECT_FALSE(error) << error.message();
    return list_caption_tracks(std::move(listing));
}

TEST(CaptionFiles, WritesTheGoldenFilesByteForByteAndReadsTheTrackBack)
{
    ScratchFolder bundle;
    ASSERT_EQ(failure_of(write_caption_files(bundle.path(), golden())), "(succeeded)");
    for (const char* name : {"en-US.json", "en-US.srt", "en-US.vtt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file_content(bundle / "captions" / name), file_content(golden_folder / name));
    }
    EXPECT_EQ(tree_of(bundle.path()),
        (std::set<std::string>{"captions", "captions/en-US.json", "captions/en-US.srt", "captions/en-US.vtt"}));

    // The golden file is read, not the one just written, so this check stands on its own if the
    // bytes differed above. The result has two layers: an error, then an optional that may be
    // empty.
    auto read = read_caption_track(golden_folder / "en-US.json");
    ASSERT_TRUE(read && *read) << failure_of(read);
    EXPECT_EQ(**read, golden());
}

TEST(CaptionFiles, AnEmptyTrackHasAnEmptyCueListAndEmptySubtitles)
{
    ScratchFolder bundle;
    ASSERT_EQ(failure_of(write_caption_files(bundle.path(), {"es", true, {}})), "(succeeded)");
    // No line break follows the last brace. Without cues the SubRip file has no content, while the
    // WebVTT file keeps its header line.
    EXPECT_EQ(file_content(bundle / "captions" / "es.json"),
        "{\n  \"language\": \"es\",\n  \"isTranslation\": true,\n  \"cues\": []\n}");
    EXPECT_EQ(file_content(bundle / "captions" / "es.srt"), "");
    EXPECT_EQ(file_content(bundle / "captions" / "es.vtt"), "WEBVTT\n");
}

TEST(CaptionFiles, ALanguageThatIsNoLanguageTagTouchesNoFileOrFolder)
{
    for (const char* language : {"../../x", "a/b", "", "..", "en US", "en-"}) {
        SCOPED_TRACE(language);
        ScratchFolder root;
        // The bundle sits one level down so that a path leading out of it is seen: from
        // demo.pellix/captions, "../../x" ends in root. The bare bundle expected below also means
        // that the language is refused before the captions folder is made.
        fs::path bundle = root / "demo.pellix";
        fs::create_directory(bundle);
        CaptionTrack track = golden();
        track.language = language;
        EXPECT_EQ(failure_of(write_caption_files(bundle, track)), "invalid input: invalid language");
        EXPECT_EQ(tree_of(root.path()), std::set<std::string>{"demo.pellix"});
    }
}

TEST(CaptionFiles, TextThatIsNotUtf8IsASerializationErrorWithNothingWritten)
{
    ScratchFolder bundle;
    CaptionTrack track = golden();
    // 0xC3 opens a two-byte character and "k" can't continue it. It stands in the second cue,
    // after a good one, and still not even the captions folder may appear.
    track.cues[1].text = "bro\xc3ken";
    auto written = write_caption_files(bundle.path(), track);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::Serialization);
    EXPECT_TRUE(tree_of(bundle.path()).empty());
}

TEST(CaptionFiles, AFailedStepKeepsTheFileItWouldReplaceAndWhatWasWrittenBefore)
{
    ScratchFolder bundle;
    fs::path captions = bundle / "captions";
    ASSERT_EQ(failure_of(write_caption_files(bundle.path(), golden())), "(succeeded)");
    const std::string old_srt = file_content(captions / "en-US.srt");
    const std::string old_vtt = file_content(captions / "en-US.vtt");
    CaptionTrack next = golden();
    next.cues.erase(next.cues.begin());

    // The SubRip file's temporary file cannot be created: the JSON file is new already, the
    // SubRip and WebVTT files are the old ones.
    fs::create_directory(captions / "en-US.srt.tmp");
    auto failed = write_caption_files(bundle.path(), next);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Io);
    // Compared with a plain track, an error or an empty optional is unequal too, so this also
    // shows that the file could be read.
    EXPECT_EQ(read_caption_track(captions / "en-US.json"), next);
    EXPECT_EQ(file_content(captions / "en-US.srt"), old_srt);
    EXPECT_EQ(file_content(captions / "en-US.vtt"), old_vtt);
    // While this folder stands, the next write would fail at the SubRip file just as the last one
    // did.
    fs::remove(captions / "en-US.srt.tmp");

    // A half-written temporary JSON file left by a crash is replaced, and nothing is left over.
    write_content(captions / "en-US.json.tmp", "{\"language\": \"en");
    ASSERT_EQ(failure_of(write_caption_files(bundle.path(), golden())), "(succeeded)");
    EXPECT_EQ(tree_of(captions), (std::set<std::string>{"en-US.json", "en-US.srt", "en-US.vtt"}));
    EXPECT_EQ(read_caption_track(captions / "en-US.json"), golden());
}

TEST(CaptionFiles, ACaptionsPathThatIsAFileIsAnIoError)
{
    ScratchFolder bundle;
    write_content(bundle / "captions", "not a folder");
    auto written = write_caption_files(bundle.path(), golden());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::Io);
    EXPECT_TRUE(written.error().display().starts_with("I/O error: ")) << written.error().display();
}

TEST(CaptionFiles, ListingYieldsOnlyTracksReadFromNamedJsonFiles)
{
    ScratchFolder bundle;
    fs::path captions = bundle / "captions";
    ASSERT_EQ(failure_of(write_caption_files(bundle.path(), golden())), "(succeeded)");
    const std::string good_track = file_content(captions / "en-US.json");
    // Each of these would read as a track; only their names keep them out.
    write_content(captions / "fr.json.tmp", good_track);
    // Nothing stands before the ending here, and the next name has it in capitals: the match is
    // exact in case.
    write_content(captions / ".json", good_track);
    write_content(captions / "it.JSON", good_track);
    // These have the name and not the content.
    write_content(captions / "de.json", R"({"language": "de", "isTranslation": true, "cues": [)");
    write_content(captions / "nl.json", "");
    fs::create_directory(captions / "pt.json");

    std::vector<CaptionTrack> tracks = listed(captions);
    // The broken file, the empty one and the folder with a track's name are passed over; none of
    // them makes the listing fail or hides the good track.
    EXPECT_EQ(tracks, std::vector<CaptionTrack>{golden()});

    ScratchFolder empty;
    EXPECT_TRUE(listed(empty.path()).empty());
}

TEST(CaptionFiles, ListingYieldsEveryLanguageOnce)
{
    ScratchFolder bundle;
    CaptionTrack spanish = {"es", true, {{0, 900, Speaker::You, "Hola"}}};
    CaptionTrack british = {"en_GB", false, {}};
    for (const CaptionTrack& track : {golden(), spanish, british})
        ASSERT_EQ(failure_of(write_caption_files(bundle.path(), track)), "(succeeded)");

    std::vector<CaptionTrack> tracks = listed(bundle / "captions");
    // A directory is listed in no fixed order, so the tracks are sorted first. By bytes "en-US"
    // comes before "en_GB", since "-" (0x2D) is less than "_" (0x5F), and "es" is last. Nine files
    // were written and three tracks come back, one for each JSON file.
    std::ranges::sort(tracks, {}, &CaptionTrack::language);
    EXPECT_EQ(tracks, (std::vector<CaptionTrack>{golden(), british, spanish}));
}

TEST(CaptionFiles, ReadsAnyKeyOrderArraysAndUnknownKeys)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // Arrays carry the values without keys, so there the order is fixed: language, translation
    // flag and cues, and in a cue start, end, speaker and text. The white space row mixes both
    // forms, an object whose cue is an array. An unknown key is passed over with everything nested
    // in it.
    const Case cases[] = {
        {"objects", R"({"language":"fr","isTranslation":true,"cues":[{"startMs":1,"endMs":2,"speaker":"others","text":"Oui"}]})"},
        {"another order", R"({"cues":[{"text":"Oui","speaker":"others","endMs":2,"startMs":1}],"isTranslation":true,"language":"fr"})"},
        {"arrays", R"(["fr",true,[[1,2,"others","Oui"]]])"},
        {"unknown keys", R"({"language":"fr","model":{"v":[1]},"isTranslation":true,"cues":[{"startMs":1,"endMs":2,"speaker":"others","text":"Oui","score":1.5}]})"},
        {"white space around", " \n{\"language\":\"fr\",\"isTranslation\":true,\"cues\":[[1,2,\"others\",\"Oui\"]]}\r\n\t"},
    };
    const CaptionTrack expected = {"fr", true, {{1, 2, Speaker::Others, "Oui"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        write_content(folder / "fr.json", c.text);
        auto read = read_caption_track(folder / "fr.json");
        ASSERT_TRUE(read && *read) << failure_of(read);
        EXPECT_EQ(**read, expected);
    }
}

TEST(CaptionFiles, RefusesWhatIsNotACaptionTrackNamingTheKeyOrValue)
{
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    auto with_cue = [](std::string_view cue) {
        // A valid track around the given cue, so that the cue is the only thing to refuse. An
        // empty argument gives a good track without cues, which leaves the appended "{}" as the
        // reason that row is refused.
        return R"({"language":"fr","isTranslation":false,"cues":[)" + std::string(cue) + "]}";
    };
    // 4294967296 is 2^32, one more than 32 bits hold. The texts leave out the position in the
    // file, which the next test compares in full.
    const Case cases[] = {
        {"cue without speaker", with_cue(R"({"startMs":1,"endMs":2,"text":"a"})"),
            "serialization error: missing field `speaker`"},
        {"capital speaker", with_cue(R"({"startMs":1,"endMs":2,"speaker":"You","text":"a"})"),
            "serialization error: unknown variant `You`, expected `you` or `others`"},
        {"time beyond 32 bits", with_cue(R"({"startMs":4294967296,"endMs":2,"speaker":"you","text":"a"})"),
            "serialization error: invalid value: integer `4294967296`, expected u32"},
        {"negative time", with_cue(R"({"startMs":1,"endMs":-1,"speaker":"you","text":"a"})"),
            "serialization error: invalid value: integer `-1`, expected u32"},
        {"repeated key", R"({"language":"fr","language":"de","isTranslation":false,"cues":[]})",
            "serialization error: duplicate field `language`"},
        {"translation flag as text", R"({"language":"fr","isTranslation":"no","cues":[]})",
            "serialization error: invalid type: string \"no\", expected a boolean"},
        {"text after the object", with_cue("") + "{}", "serialization error: "},
        {"empty file", "", "serialization error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        write_content(folder / "fr.json", c.text);
        testing::expect_serialization_error(read_caption_track(folder / "fr.json"), c.error);
    }
}

TEST(CaptionFiles, ErrorsSayWhereInTheFileTheyArose)
{
    struct Case {
        const char* name;
        std::string cue_lines;
        const char* error;
    };
    // Columns count from 1 and name the last character of the refused value: before "You" come six
    // blanks, nine characters of key, a colon and a blank, 17 in all, so the value takes 18 to 22.
    // A missing key is noticed only at the closing brace, in column 5. A bad value is refused at
    // once, so the last two rows report it although their cues lack other keys as well.
    const Case cases[] = {
        {"cue without speaker", "      \"startMs\": 0,\n      \"endMs\": 1,\n      \"text\": \"a\"\n",
            "missing field `speaker` at line 9 column 5"},
        {"capital speaker", "      \"startMs\": 0,\n      \"endMs\": 1,\n      \"speaker\": \"You\",\n      \"text\": \"a\"\n",
            "unknown variant `You`, expected `you` or `others` at line 8 column 22"},
        {"time beyond 32 bits", "      \"startMs\": 4294967296\n",
            "invalid value: integer `4294967296`, expected u32 at line 6 column 27"},
        {"negative time", "      \"startMs\": 0,\n      \"endMs\": -1\n", "invalid value: integer `-1`, expected u32 at line 7 column 17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        write_content(folder / "fr.json",
            "{\n  \"language\": \"fr\",\n  \"isTranslation\": false,\n  \"cues\": [\n    {\n" + c.cue_lines
                + "    }\n  ]\n}");
        EXPECT_EQ(failure_of(read_caption_track(folder / "fr.json")), std::string("serialization error: ") + c.error);
    }
}

} // namespace
} // namespace pellix_transcribe::captions
