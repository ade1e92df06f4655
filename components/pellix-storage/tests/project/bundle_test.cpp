/*
 * Pins down how a bundle folder is named from a title and id, how it is created on disk, and which
 * caption paths and recordings folders are accepted. Naming and caption paths are checked as
 * tables of plain values, while creation runs in temporary folders. A fixed id keeps the expected
 * names constant. Failures are checked by error kind, display text or both.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../library/test_database.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_storage::project {
namespace {

using pellix_core::ErrorKind;
using pellix_core::domain::recording::RecordingId;
using testing::TemporaryFolder;

// The first eight hex digits, 1a2b3c4d, are the part that ends up in the folder name.
RecordingId id_1a2b3c4d()
{
    return *RecordingId::parse("1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d");
}

// Counts copies of the text, not bytes: 60 copies of é are 120 bytes in UTF-8.
std::string repeat(std::string_view text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

TEST(BundleName, TheSlugKeepsLettersDigitsAndUnderscores)
{
    struct Case {
        std::string name;
        std::string title;
        std::string folder;
    };
    // Each character that isn't kept turns into one dash, and dashes at the ends are trimmed: in
    // the first title the colon and the blank after it give two, while the one from the
    // exclamation mark goes. Trimming comes before the cut to 60 characters: 59 letters, a blank
    // and a c are cut right after the blank's dash, which stays and meets the dash before the id.
    // The byte limit can bite earlier, as 50 letters of four bytes already make 200.
    const Case cases[] = {
        {"colon, blank and exclamation mark", "Team sync: Q3 plan!", "Team-sync--Q3-plan-1a2b3c4d.pellix"},
        {"empty title", "", "Recording-1a2b3c4d.pellix"},
        {"nothing kept", "!!!", "Recording-1a2b3c4d.pellix"},
        {"accented letters", "Café démo", "Café-démo-1a2b3c4d.pellix"},
        {"underscore", "Take_one 2", "Take_one-2-1a2b3c4d.pellix"},
        {"emoji and symbols", "🎬 Demo ✓", "Demo-1a2b3c4d.pellix"},
        {"other scripts and numbers", "会议 Ⅻ ٣ ½", "会议-Ⅻ-٣-½-1a2b3c4d.pellix"},
        {"path characters", "../etc/passwd", "etc-passwd-1a2b3c4d.pellix"},
        {"case stays, runs stay", "A  b", "A--b-1a2b3c4d.pellix"},
        {"a byte that is not UTF-8", "caf\xE9 x", "caf--x-1a2b3c4d.pellix"},
        // length
        {"70 letters keep 60", repeat("a", 70), repeat("a", 60) + "-1a2b3c4d.pellix"},
        {"59 letters, a blank and one more", repeat("b", 59) + " c", repeat("b", 59) + "--1a2b3c4d.pellix"},
        {"60 accented letters are 60 characters", repeat("é", 61), repeat("é", 60) + "-1a2b3c4d.pellix"},
        {"four-byte letters stop at 200 bytes", repeat("𠀀", 60), repeat("𠀀", 50) + "-1a2b3c4d.pellix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bundle_dir_name(id_1a2b3c4d(), c.title), c.folder);
    }
}

TEST(BundleName, SixtyFourByteLettersMakeAFolderThatCanBeCreated)
{
    TemporaryFolder folder;
    auto bundle = create_bundle_dir(folder.path(), id_1a2b3c4d(), repeat("𠀀", 60));
    ASSERT_TRUE(bundle) << bundle.error().display();
    // 255 bytes is the usual limit for one name on Linux file systems. Here the slug takes 200,
    // the dash and id 9 and the extension 7, so 216 in all.
    EXPECT_LE(bundle->filename().native().size(), 255u);
    EXPECT_TRUE(std::filesystem::is_directory(*bundle / "captions"));
}

TEST(BundleCreate, OneCallCreatesTheRecordingsFolderTheBundleAndCaptions)
{
    TemporaryFolder folder;
    std::filesystem::path recordings = folder.path() / "Videos" / "Pellix";
    auto bundle = create_bundle_dir(recordings, id_1a2b3c4d(), "Team sync: Q3 plan!");
    ASSERT_TRUE(bundle) << bundle.error().display();
    EXPECT_EQ(*bundle, recordings / "Team-sync--Q3-plan-1a2b3c4d.pellix");
    EXPECT_TRUE(std::filesystem::is_directory(*bundle / "captions"));

    // Created again under the same name: used as found, its files untouched.
    std::ofstream(*bundle / "recording.mov") << "media";
    // Creating must be repeatable with the same id and title, so an existing folder is a success
    // and not an error.
    auto again = create_bundle_dir(recordings, id_1a2b3c4d(), "Team sync: Q3 plan!");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *bundle);
    EXPECT_TRUE(std::filesystem::exists(*bundle / "recording.mov"));
}

TEST(BundleCreate, FailuresAreIoWithTheSystemsMessage)
{
    TemporaryFolder folder;
    std::filesystem::path file = folder.path() / "a-file";
    std::ofstream(file) << "x";
    // The parent is a regular file, so no folder can be made below it.
    auto under_file = create_bundle_dir(file, id_1a2b3c4d(), "Demo");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().kind(), ErrorKind::Io);
    EXPECT_EQ(under_file.error().display(), "I/O error: Not a directory");

    // A regular file already holds the exact name the bundle would get, so unlike an existing
    // folder it can't be reused.
    std::filesystem::path bundle_as_file = folder.path() / "Demo-1a2b3c4d.pellix";
    std::ofstream(bundle_as_file) << "x";
    auto file_in_place = create_bundle_dir(folder.path(), id_1a2b3c4d(), "Demo");
    ASSERT_FALSE(file_in_place);
    EXPECT_EQ(file_in_place.error().kind(), ErrorKind::Io);

    // Root passes over permission bits, so the refusal can only be provoked as another user. Mode
    // 0500 lets the owner list and enter the folder but not create anything in it.
    if (geteuid() != 0) {
        std::filesystem::path locked = folder.path() / "locked";
        std::filesystem::create_directory(locked);
        chmod(locked.c_str(), 0500);
        auto refused = create_bundle_dir(locked / "deeper", id_1a2b3c4d(), "Demo");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), "I/O error: Permission denied");
    }
}

TEST(BundleCreate, ARecordingsFolderThatIsNotUtf8IsRefused)
{
    TemporaryFolder folder;
    // A lone E9 byte is é in Latin-1 but incomplete in UTF-8. A title with such a byte gets a dash
    // instead, whereas a folder path is refused.
    std::filesystem::path recordings = folder.path() / "caf\xE9";
    auto bundle = create_bundle_dir(recordings, id_1a2b3c4d(), "Demo");
    ASSERT_FALSE(bundle);
    EXPECT_EQ(bundle.error().kind(), ErrorKind::InvalidInput);
    // The refusal must come before any folder is created.
    EXPECT_FALSE(std::filesystem::exists(recordings));
}

TEST(BundleCaptions, ACaptionPathStaysInsideTheCaptionsFolder)
{
    struct Case {
        std::string name;
        std::string language;
        std::string extension;
        std::string path; // empty when refused
        std::string error;
    };
    const Case cases[] = {
        {"WebVTT", "en-US", "vtt", "/r/Demo.pellix/captions/en-US.vtt", ""},
        {"JSON track", "pt_BR", "json", "/r/Demo.pellix/captions/pt_BR.json", ""},
        {"climbing out", "../../x", "srt", "", "invalid input: invalid language"},
        {"an absolute path", "/etc/passwd", "srt", "", "invalid input: invalid language"},
        {"an empty language", "", "srt", "", "invalid input: invalid language"},
        {"an extension with a separator", "en", "srt/../../x", "", "invalid input: invalid extension"},
        {"an empty extension", "en", "", "", "invalid input: invalid extension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = caption_path("/r/Demo.pellix", c.language, c.extension);
        // An empty expected path marks a refused case; continue keeps it from reaching the success
        // checks below.
        if (c.path.empty()) {
            ASSERT_FALSE(path);
            EXPECT_EQ(path.error().display(), c.error);
            continue;
        }
        ASSERT_TRUE(path) << path.error().display();
        EXPECT_EQ(*path, std::filesystem::path(c.path));
    }
    EXPECT_EQ(caption_path("/r/b", "en", webvtt_caption_extension)->filename(), "en.vtt");
}

TEST(BundleFolder, TheSetRecordingsFolderWinsOverTheDefault)
{
    std::filesystem::path fallback = "/home/u/Videos/Pellix";
    EXPECT_EQ(string_or(fallback, std::nullopt), fallback);
    // The set folder is returned even though it doesn't exist, so the choice must not depend on
    // the disk.
    EXPECT_EQ(string_or(fallback, std::filesystem::path("/does/not/exist/yet")), "/does/not/exist/yet");
}

} // namespace
} // namespace pellix_storage::project
