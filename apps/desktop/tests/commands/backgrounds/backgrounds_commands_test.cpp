// list_wallpapers and prepare_background through the router of a set-up application, on
// pictures ffmpeg makes in a wallpaper folder of the test's own, and the names of prepared
// backgrounds.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/backgrounds/background_name.hpp"
#include "commands/command_app.hpp"
#include "commands/scripted_dialog.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
using pellix_core::json::Node;
using pellix_testing::write_content;

// Quotes and escapes through the application's own JSON writer, so the expected replies below
// escape paths as a real reply does. The result is dereferenced unchecked: the text must be one
// the writer accepts.
std::string json_text(std::string_view text) { return *pellix_core::json::to_text(Node(std::string(text))); }
// The doubled braces are fmt's escape for literal ones, and json_text brings its own quotes:
// /tmp/a.png gives {"source":"/tmp/a.png"}.
std::string source_argument(const fs::path& source) { return fmt::format(R"({{"source":{}}})", json_text(source.string())); }
std::string error_reply(std::string_view message) { return fmt::format(R"({{"message":{}}})", json_text(message)); }
// The one reply for a folder, a FIFO, plain text and a picture cut short; a missing file is
// answered with an I/O error instead.
const std::string unreadable = error_reply("invalid input: Pellix can't read that picture. Try a JPEG, PNG or HEIC.");

// Asserts inside, so it returns void, and a failure ends only this helper. Callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void make_picture(const fs::path& path, std::string_view size, std::string_view source = "testsrc2")
{
    // "color=c=teal" already has an option; "testsrc2" has none yet.
    const char joint = source.find('=') == std::string_view::npos ? '=' : ':';
    // The size is joined on as one more option: "testsrc2=size=640x400", but
    // "color=c=teal:size=5000x3000". These sources never end by themselves, so one frame is asked
    // for, and -update lets the image writer take a plain file name without a number pattern.
    // Empty text from run_ffmpeg is success.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", fmt::format("{}{}size={}", source, joint, size), "-frames:v", "1",
                  "-update", "1", path.string()}),
        "");
}

// Equality takes in the codec too, so a thumbnail of the right size that is still a PNG fails the
// comparison.
struct PictureSize {
    int width = 0;
    int height = 0;
    std::string codec;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// Reads the first video stream with ffprobe. It returns a value and so can't assert: after a
// failed probe nothing is parsed, and the 0 × 0 size with an empty codec equals none of the
// expected ones.
PictureSize size_of(const fs::path& picture)
{
    // ffprobe writes the codec first, whatever the order asked for, and "x" separates all the
    // fields: "mjpegx240x120" is read as mjpeg, 240 and 120.
    const auto probed = pellix_testing::run_program({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
        "stream=width,height,codec_name", "-of", "csv=p=0:s=x", picture.string()});
    EXPECT_EQ(probed.exit_code, 0) << probed.errors;
    PictureSize size;
    // Room for the 31 characters the format allows and the closing null. The codec ends at its
    // first "x", so a codec with that letter in its name would be misread.
    char codec[32] = {};
    std::sscanf(probed.output.c_str(), "%31[^x]x%dx%d", codec, &size.width, &size.height);
    size.codec = codec;
    return size;
}

// Tells a file left alone from one made again: a replacement renamed into place has another inode,
// and a rewrite in place has a new modification time.
struct Identity {
    ino_t inode = 0;
    std::int64_t modified_ns = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};

// Takes in hidden files and folders but doesn't go into subfolders. Comparing two of these maps
// therefore also shows files that were added or removed.
std::map<std::string, Identity> identities_in(const fs::path& folder)
{
    std::map<std::string, Identity> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The struct keyword is needed because stat is a function too. lstat describes a link
        // itself, not the file it leads to.
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        // Nanoseconds, so that a rewrite within the same second still shows. The seconds are
        // widened before the multiplication: 2 s and 5 ns become 2000000005.
        found[entry.path().filename().string()]
            = {status.st_ino, static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    }
    return found;
}

// One item of the list_wallpapers reply. Replies are compared as text, so the order of the members
// counts.
std::string wallpaper(std::string_view name, const fs::path& source, const fs::path& thumbnail)
{
    return fmt::format(R"({{"name":{},"source":{},"thumbnail":{}}})", json_text(name), json_text(source.string()),
        json_text(thumbnail.string()));
}

// A 64-bit hash has at most sixteen hex digits. Padding the last case to full width would give
// 02e4a9613a5d1de4, another file name for the same picture.
TEST(BackgroundNames, FnvOfPathAndSizeWithoutLeadingZeros)
{
    struct Case {
        std::string text;
        std::string hex;
    };
    const Case cases[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"foobar", "85944171f73967e8"},
        // Fifteen digits: the leading zero is not written.
        {"/srv/bg.png:2600", "2e4a9613a5d1de4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(commands::backgrounds::fnv1a_64_hex(c.text), c.hex);
    }
    // The hashed text is the path, a colon and the size in bytes, here "/srv/bg.png:2600", so the
    // digits are those of the last case above.
    EXPECT_EQ(commands::backgrounds::background_file_name("/srv/bg.png", 2600), "2e4a9613a5d1de4.jpg");
}

// The environment names the picture folder before SetUp starts the application. Members are
// destroyed in reverse order: the application goes first, then the variable is restored, and the
// folder is removed last.
class Wallpapers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sea exists in two formats with different shapes. Both share the stem, so the shape of
        // the one Sea thumbnail tells which picture it was made from.
        ASSERT_NO_FATAL_FAILURE(make_picture(m_folder / "Sea.png", "640x400"));
        ASSERT_NO_FATAL_FAILURE(make_picture(m_folder / "Sea.jpg", "400x640", "rgbtestsrc"));
        ASSERT_NO_FATAL_FAILURE(make_picture(m_folder / "Forest.JPG", "1000x500"));
        write_content(m_folder / "clip.mov", "not listed: a movie");
        write_content(m_folder / "info.plist", "not listed: a property list");
        // The extension and the PNG signature are right, but no picture follows. The expected list
        // leaves it out, so neither of the two is enough to be listed.
        write_content(m_folder / "Broken.png", "\x89PNG\r\n\x1a\n and then nothing of a picture");
        fs::create_directories(m_folder / "gnome" / "deeper");
        ASSERT_NO_FATAL_FAILURE(make_picture(m_folder / "gnome" / "Hills.jpeg", "300x200"));
        // Two levels down: not read.
        ASSERT_NO_FATAL_FAILURE(make_picture(m_folder / "gnome" / "deeper" / "Deep.png", "300x200"));
        m_app = CommandApp::start();
        ASSERT_TRUE(m_app);
        // Only the path is set here; the folder itself is made later, by the test or by the
        // command.
        m_thumbnails = m_app->data_dir() / "backgrounds" / "thumbnails";
    }

    pellix_testing::ScratchFolder m_folder;
    // Its initializer reads m_folder, so it has to be declared after it.
    pellix_testing::ScopedEnvironment m_wallpapers{"PELLIX_TEST_WALLPAPERS", m_folder.path().string()};
    std::unique_ptr<CommandApp> m_app;
    fs::path m_thumbnails;
};

// Path order is byte order: capitals come before small letters, so gnome/Hills.jpeg follows both
// Seas, and Sea.jpg comes before Sea.png. An order that ignored case would put gnome between
// Forest and Sea.
TEST_F(Wallpapers, ThePicturesInPathOrderWithSharedSmallThumbnails)
{
    // A thumbnail cut short by an earlier crash, under a temporary name: never taken for one.
    fs::create_directories(m_thumbnails);
    // Starts with the bytes of a JPEG, so its content alone would not give it away.
    write_content(m_thumbnails / ".Forest.jpg.Ab12Cd", "\xff\xd8\xff half");

    const std::string expected = fmt::format("[{}]",
        fmt::join(std::vector<std::string>{
                      wallpaper("Forest", m_folder / "Forest.JPG", m_thumbnails / "Forest.jpg"),
                      wallpaper("Sea", m_folder / "Sea.jpg", m_thumbnails / "Sea.jpg"),
                      wallpaper("Sea", m_folder / "Sea.png", m_thumbnails / "Sea.jpg"),
                      wallpaper("Hills", m_folder / "gnome" / "Hills.jpeg", m_thumbnails / "Hills.jpg"),
                  },
            ","));
    EXPECT_EQ(m_app->call("list_wallpapers"), expected);
    // The longer side becomes 240 and the other follows: 1000 × 500 gives 240 × 120, 400 × 640
    // gives 150 × 240. Had Sea.png been used, its thumbnail would be 240 × 150.
    EXPECT_EQ(size_of(m_thumbnails / "Forest.jpg"), (PictureSize{240, 120, "mjpeg"}));
    // The first in path order made it: the tall one.
    EXPECT_EQ(size_of(m_thumbnails / "Sea.jpg"), (PictureSize{150, 240, "mjpeg"}));
    EXPECT_EQ(size_of(m_thumbnails / "Hills.jpg"), (PictureSize{240, 160, "mjpeg"}));
    const auto made = identities_in(m_thumbnails);
    std::vector<std::string> names;
    for (const auto& [name, identity] : made)
        names.push_back(name);
    // The map hands out its names sorted, the dot first. Four listed pictures left three
    // thumbnails, no temporary file of this run and nothing for Broken or Deep; the old leftover
    // was not removed.
    EXPECT_EQ(names, (std::vector<std::string>{".Forest.jpg.Ab12Cd", "Forest.jpg", "Hills.jpg", "Sea.jpg"}));

    EXPECT_EQ(m_app->call("list_wallpapers"), expected);
    // Same inodes and times, so the second listing reused the thumbnails.
    EXPECT_EQ(identities_in(m_thumbnails), made);
}

TEST_F(Wallpapers, AWallpapersSourcePreparesACopyInTheBackgroundsFolder)
{
    const fs::path source = m_folder / "Forest.JPG";
    const std::string reply = m_app->call("prepare_background", source_argument(source));
    // The name comes from the path as passed and the size in bytes, and ends in .jpg whatever the
    // source is.
    const fs::path copy = m_app->data_dir() / "backgrounds" / commands::backgrounds::background_file_name(source, fs::file_size(source));
    EXPECT_EQ(reply, json_text(copy.string()));
    EXPECT_EQ(size_of(copy), (PictureSize{1000, 500, "mjpeg"}));
}

// Scaling keeps the proportions: 5000 × 3000 is reduced to 3840 wide, and 3000 × 3840 / 5000 gives
// 2304. The later 1200 × 800 picture keeps its size.
TEST(PrepareBackground, ALargePictureIsScaledOnceAndReusedByPathAndSize)
{
    pellix_testing::ScratchFolder pictures;
    const fs::path large = pictures / "large.png";
    ASSERT_NO_FATAL_FAILURE(make_picture(large, "5000x3000", "color=c=teal"));
    const fs::path link = pictures / "link.png";
    fs::create_symlink(large, link);
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const fs::path backgrounds = app->data_dir() / "backgrounds";
    // Reads the size when called, so the source must be in its final state by then. file_size
    // follows links: the link and its target differ here only in path.
    auto copy_of = [&](const fs::path& source) {
        return backgrounds / commands::backgrounds::background_file_name(source, fs::file_size(source));
    };

    const fs::path first = copy_of(large);
    EXPECT_EQ(app->call("prepare_background", source_argument(large)), json_text(first.string()));
    EXPECT_EQ(size_of(first), (PictureSize{3840, 2304, "mjpeg"}));
    // The whole folder is recorded, so a second file beside the copy would show as well as a
    // rewritten copy.
    const auto made = identities_in(backgrounds);

    // Again: the same copy, not converted again.
    EXPECT_EQ(app->call("prepare_background", source_argument(large)), json_text(first.string()));
    EXPECT_EQ(identities_in(backgrounds), made);

    // Another path to the same file is another name.
    const fs::path through_link = copy_of(link);
    // With equal names the checks below would pass on the first copy without proving anything.
    ASSERT_NE(through_link, first);
    EXPECT_EQ(app->call("prepare_background", source_argument(link)), json_text(through_link.string()));
    EXPECT_TRUE(fs::is_regular_file(through_link));

    // The file changed to another size: a new copy.
    ASSERT_NO_FATAL_FAILURE(make_picture(large, "1200x800", "testsrc2"));
    // The path is the same as before, so only the number of bytes, not the pixels, can change the
    // name. The assertion after it guards against two encodings of equal length.
    const fs::path changed = copy_of(large);
    ASSERT_NE(changed, first);
    EXPECT_EQ(app->call("prepare_background", source_argument(large)), json_text(changed.string()));
    EXPECT_EQ(size_of(changed), (PictureSize{1200, 800, "mjpeg"}));
    // The copy of the earlier content is kept.
    EXPECT_TRUE(fs::is_regular_file(first));
}

// Each source is named .png, so a refusal can't come from the extension.
TEST(PrepareBackground, WhatIsNoPictureIsRefusedAndWritesNothing)
{
    pellix_testing::ScratchFolder pictures;
    fs::create_directories(pictures / "folder.png");
    // Opening a FIFO for reading normally waits for a writer, and none comes here. A command that
    // opened it that way would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((pictures / "pipe.png").c_str(), 0600), 0);
    write_content(pictures / "notes.png", "plain text, no picture");
    ASSERT_NO_FATAL_FAILURE(make_picture(pictures / "whole.png", "320x240"));
    const std::string whole = pellix_testing::file_content(pictures / "whole.png");
    // The first third still holds the PNG signature and the header with the dimensions, so this
    // picture is only found out by decoding it.
    write_content(pictures / "cut.png", whole.substr(0, whole.size() / 3));
    auto app = CommandApp::start();
    ASSERT_TRUE(app);

    struct Case {
        std::string name;
        fs::path source;
        std::string reply;
    };
    const Case cases[] = {
        {"folder", pictures / "folder.png", unreadable},
        {"FIFO", pictures / "pipe.png", unreadable},
        {"text", pictures / "notes.png", unreadable},
        {"cut short", pictures / "cut.png", unreadable},
        {"missing", pictures / "gone.png", error_reply("I/O error: No such file or directory")},
    };
    // Taken once, after the pictures are made, and compared after all the cases: a trace left by a
    // refusal fails the test, but without telling which case left it.
    const Snapshot before = app->snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app->call("prepare_background", source_argument(c.source)), c.reply);
    }
    EXPECT_EQ(app->snapshot(), before);
}

TEST(PrepareBackground, WithoutASourceTheDialogAsksForAPictureAndACancelAnswersNull)
{
    // Given no answer, the scripted dialog cancels. The test keeps its own share of it, because
    // the options are moved into the application.
    auto dialog = std::make_shared<ScriptedDialog>();
    CommandAppOptions options;
    options.file_dialog = dialog;
    auto app = CommandApp::start(std::move(options));
    ASSERT_TRUE(app);
    const Snapshot before = app->snapshot();
    // A missing source and a null one both open the dialog, which the count of two below confirms.
    EXPECT_EQ(app->call("prepare_background", "{}"), "null");
    EXPECT_EQ(app->call("prepare_background", R"({"source":null})"), "null");
    EXPECT_EQ(app->snapshot(), before);
    const auto asked = dialog->asked();
    // Asserted, not expected, because the lines below index into the list.
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[0].title, "Choose a background picture");
    ASSERT_EQ(asked[0].filters.size(), 1U);
    EXPECT_EQ(asked[0].filters[0].name, "Pictures");
    EXPECT_EQ(asked[0].filters[0].extensions, (std::vector<std::string>{"jpg", "jpeg", "png", "heic", "webp", "tiff"}));
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
