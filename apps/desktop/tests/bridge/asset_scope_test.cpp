// Which files pages may read: a scratch home with a recordings folder (bundles, Exports, a file
// beside them), a backgrounds folder, and the links, FIFOs and folders a page could aim at.

#include "bridge/asset_scope.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::bridge {
namespace {

namespace fs = std::filesystem;
using pellix_testing::ScratchFolder;
using pellix_testing::write_content;

// Each test starts from a fresh home and builds its own AssetScope, so a test decides which
// folders are allowed and when. The files that must stay closed hold other text than the readable
// ones, so a wrong file opened by mistake shows in the content as well as in the result.
class AssetScopeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Folders come first, because neither create_symlink nor mkfifo makes a missing parent.
        fs::create_directories(recordings() / "Demo.pellix" / "folder");
        fs::create_directories(recordings() / "Exports");
        // The two "-evil" folders begin with the full name of an allowed one: "Exports-evil"
        // starts with "Exports". A check that compared path text instead of whole components would
        // let them in.
        fs::create_directories(recordings() / "Exports-evil");
        fs::create_directories(home() / "Videos" / "Pellix-evil" / "Other.pellix");
        fs::create_directories(backgrounds() / "gnome");
        write_content(recordings() / "Demo.pellix" / "screen.mov", "movie bytes");
        write_content(recordings() / "Demo.pellix" / "name with spaces é.json", "{}");
        write_content(recordings() / "Exports" / "Demo.mp4", "export");
        write_content(recordings() / "Exports-evil" / "x.mp4", "no");
        write_content(recordings() / "loose.mov", "beside the bundle");
        write_content(home() / "Videos" / "Pellix-evil" / "Other.pellix" / "screen.mov", "no");
        write_content(home() / "secret.txt", "secret");
        write_content(backgrounds() / "gnome" / "wall.png", "png");
        fs::create_symlink("/etc/passwd", recordings() / "Demo.pellix" / "link-out");
        fs::create_symlink(home() / "secret.txt", recordings() / "Demo.pellix" / "secret-link");
        // A relative target is looked up from the link's own folder, so this one ends at
        // Demo.pellix/screen.mov, while the two links before it leave the bundle.
        fs::create_symlink("screen.mov", recordings() / "Demo.pellix" / "link-in");
        // Here the bundle itself is the link: Home.pellix/secret.txt reads like a file in a bundle
        // until the link is followed to the home folder.
        fs::create_symlink(home(), recordings() / "Home.pellix");
        // Opening a FIFO for reading waits for a writer unless O_NONBLOCK is given, and nothing
        // here writes to it. A scope that opened it plainly would hang the test rather than fail
        // it.
        ASSERT_EQ(::mkfifo((recordings() / "Demo.pellix" / "pipe").c_str(), 0600), 0);
    }

    fs::path home() const { return m_scratch / "home"; }
    fs::path recordings() const { return home() / "Videos" / "Pellix"; }
    fs::path backgrounds() const { return home() / ".local" / "share" / "app.pellix.desktop" / "backgrounds"; }

    ScratchFolder m_scratch;
};

// Reads through the descriptor the scope opened, not through the path again, so the bytes belong
// to the file that was admitted. pread takes its own offset and leaves the file position alone. A
// short read, or -1 on an error, differs from the size and fails the test.
std::string read_all(const AssetFile& file)
{
    std::string bytes(file.size(), '\0');
    EXPECT_EQ(::pread(file.descriptor(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
}

TEST_F(AssetScopeTest, OnlyFilesInBundlesExportsAndBackgroundsOpen)
{
    AssetScope scope(home());
    // Nothing is readable before the setup allows a folder.
    EXPECT_EQ(scope.open((recordings() / "Demo.pellix" / "screen.mov").string()).error(), AssetRefusal::OutsideScope);
    // The kind decides what is readable below a root: under Recordings a file lying directly in
    // the folder is refused, while Backgrounds admits a file in a plain subfolder.
    ASSERT_TRUE(scope.allow(recordings(), AssetRootKind::Recordings).has_value());
    ASSERT_TRUE(scope.allow(backgrounds(), AssetRootKind::Backgrounds).has_value());

    // A case with content must open and its refusal is not looked at. OutsideScope is the default,
    // so just the other refusals are spelled out.
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> content; // nullopt: refused with `refusal`
        AssetRefusal refusal = AssetRefusal::OutsideScope;
    };
    // Kept as text because the / operator of fs::path drops its left side when the right one is
    // absolute: joining "//screen.mov" would lose the bundle and the malformed part with it.
    const std::string demo = (recordings() / "Demo.pellix").string();
    // Some malformed paths would lead to a readable file if tidied up, such as "/./screen.mov",
    // and are still refused. The NUL case passes its length, 11 characters, the NUL and ".png"
    // making 16; without it the text would end at the NUL and name the real movie. A folder inside
    // the bundle is NotRegularFile, but the bundle's own path is OutsideScope, as it names nothing
    // inside a bundle.
    const Case cases[] = {
        // admitted
        {"a bundle's movie", demo + "/screen.mov", "movie bytes"},
        {"a name with spaces and non-ASCII text", demo + "/name with spaces é.json", "{}"},
        {"an export", (recordings() / "Exports" / "Demo.mp4").string(), "export"},
        {"a background one folder down", (backgrounds() / "gnome" / "wall.png").string(), "png"},
        {"a link that stays in the bundle", demo + "/link-in", "movie bytes"},
        // outside the scope
        {"a file beside the bundle", (recordings() / "loose.mov").string(), std::nullopt},
        {"a folder whose name only starts like Exports", (recordings() / "Exports-evil" / "x.mp4").string(), std::nullopt},
        {"a sibling whose name only starts like the root", (home() / "Videos" / "Pellix-evil" / "Other.pellix" / "screen.mov").string(), std::nullopt},
        {"a file of the home folder", (home() / "secret.txt").string(), std::nullopt},
        {"/etc/passwd", "/etc/passwd", std::nullopt},
        {"a link out to /etc/passwd", demo + "/link-out", std::nullopt},
        {"a link out to the home folder's file", demo + "/secret-link", std::nullopt},
        {"a bundle that is a link to the home folder", (recordings() / "Home.pellix" / "secret.txt").string(), std::nullopt},
        // malformed, refused before the file system is asked
        {"a .. path", demo + "/../loose.mov", std::nullopt, AssetRefusal::MalformedPath},
        {"a .. path climbing out", demo + "/../../../../../../../../etc/passwd", std::nullopt, AssetRefusal::MalformedPath},
        {"a . component", demo + "/./screen.mov", std::nullopt, AssetRefusal::MalformedPath},
        {"an empty component", demo + "//screen.mov", std::nullopt, AssetRefusal::MalformedPath},
        {"a NUL", demo + std::string("/screen.mov\0.png", 16), std::nullopt, AssetRefusal::MalformedPath},
        {"a backslash", demo + "\\screen.mov", std::nullopt, AssetRefusal::MalformedPath},
        {"a relative path", "Demo.pellix/screen.mov", std::nullopt, AssetRefusal::MalformedPath},
        // not regular files
        {"a FIFO, refused without waiting for a writer", demo + "/pipe", std::nullopt, AssetRefusal::NotRegularFile},
        {"a folder", demo + "/folder", std::nullopt, AssetRefusal::NotRegularFile},
        {"the bundle itself", demo, std::nullopt},
        {"a missing file", demo + "/gone.mov", std::nullopt, AssetRefusal::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = scope.open(c.path);
        if (c.content) {
            // Has to be a fatal check: reading the value of a result that holds an error is
            // undefined.
            ASSERT_TRUE(opened.has_value()) << describe(opened.error());
            EXPECT_EQ(read_all(*opened), *c.content);
        } else {
            ASSERT_FALSE(opened.has_value());
            EXPECT_EQ(opened.error(), c.refusal) << describe(opened.error());
        }
    }
}

TEST_F(AssetScopeTest, RootsTooBroadOrRelativeAreRefused)
{
    AssetScope scope(home());
    struct Case {
        const char* name;
        fs::path root;
        std::string error; // display text
    };
    // The error quotes the root after it is normalised, so the trailing slash and "Videos/.." both
    // come out as the plain home path. The relative folder is quoted as given and is invalid input
    // rather than a denied permission.
    const Case cases[] = {
        {"the whole file system", "/", "permission denied: asset root is too broad: /"},
        {"the home folder", home(), "permission denied: asset root is too broad: " + home().string()},
        {"the home folder with a trailing slash", home().string() + "/", "permission denied: asset root is too broad: " + home().string()},
        {"the home folder reached through ..", home() / "Videos" / "..", "permission denied: asset root is too broad: " + home().string()},
        {"a folder holding the home folder", m_scratch.path(), "permission denied: asset root is too broad: " + m_scratch.path().string()},
        {"a relative folder", "Videos/Pellix", "invalid input: asset root is not absolute: Videos/Pellix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto allowed = scope.allow(c.root, AssetRootKind::Backgrounds);
        ASSERT_FALSE(allowed.has_value());
        EXPECT_EQ(allowed.error().display(), c.error);
    }
    // One scope takes every case, so this shows that no refused root was kept along the way.
    EXPECT_TRUE(scope.roots().empty());
    // The secret lies below each of the absolute roots tried above, so a root kept in spite of its
    // error could let it open.
    EXPECT_EQ(scope.open((home() / "secret.txt").string()).error(), AssetRefusal::OutsideScope);
}

// The first start has no recordings folder yet; allowing it then must still let its bundles be
// read once they exist, without a restart.
TEST_F(AssetScopeTest, ARootThatDoesNotExistYetWorksOnceMade)
{
    AssetScope scope(home());
    const fs::path later = home() / "Videos" / "Later";
    ASSERT_TRUE(scope.allow(later, AssetRootKind::Recordings).has_value());
    // The folder must be made after allow, or the test would no longer cover a root that cannot be
    // resolved at the time it is allowed.
    fs::create_directories(later / "New.pellix");
    write_content(later / "New.pellix" / "screen.mov", "new");
    auto opened = scope.open((later / "New.pellix" / "screen.mov").string());
    ASSERT_TRUE(opened.has_value()) << describe(opened.error());
    EXPECT_EQ(read_all(*opened), "new");
}

TEST_F(AssetScopeTest, TheRootsFileIsPrivateAndReadsBackAsTheRoots)
{
    const fs::path roots_file = m_scratch / "asset-roots";
    // With a second argument the scope also writes its roots to that file as they are allowed.
    AssetScope scope(home(), roots_file);
    ASSERT_TRUE(scope.allow(recordings(), AssetRootKind::Recordings).has_value());
    ASSERT_TRUE(scope.allow(backgrounds(), AssetRootKind::Backgrounds).has_value());
    // Allowing a root twice keeps one entry.
    ASSERT_TRUE(scope.allow(recordings().string() + "/", AssetRootKind::Recordings).has_value());
    // A refused root leaves the file as it was.
    ASSERT_FALSE(scope.allow("/", AssetRootKind::Recordings).has_value());

    struct stat status{};
    // Looked at after the last allow, so the mode holds after repeated and refused calls too. The
    // mask drops the file type bits: a regular file's 0100600 becomes 0600, readable and writable
    // by its owner alone.
    ASSERT_EQ(::stat(roots_file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Roots are stored with links resolved, and the scratch folder may itself lie behind one, so
    // the expected paths go through canonical as well. It throws on a missing path; SetUp made
    // both folders.
    const auto canonical = [](const fs::path& path) { return fs::canonical(path).string(); };
    const std::vector<AssetRoot> expected{
        {AssetRootKind::Recordings, canonical(recordings())}, {AssetRootKind::Backgrounds, canonical(backgrounds())}};
    // Roots keep the order in which they were first allowed. The repeated recordings folder, given
    // with a trailing slash, neither moves its entry nor adds one.
    EXPECT_EQ(scope.roots(), expected);
    EXPECT_EQ(read_asset_roots(pellix_testing::file_content(roots_file)), expected);
    EXPECT_EQ(pellix_testing::file_content(roots_file),
        "recordings\t" + canonical(recordings()) + "\nbackgrounds\t" + canonical(backgrounds()) + "\n");
}

TEST(AssetRootsText, ReadingSkipsWhatItDoesNotUnderstand)
{
    // Of the seven lines two survive. "nonsense" has no tab, "movies" is no known kind, "relative"
    // is not absolute and "/d/../e" has a .. component. The last line counts although no newline
    // ends it.
    const auto roots = read_asset_roots("recordings\t/a/b\nnonsense\nmovies\t/c\nbackgrounds\trelative\nbackgrounds\t/d/../e\nbackgrounds\t/f");
    const std::vector<AssetRoot> expected{{AssetRootKind::Recordings, "/a/b"}, {AssetRootKind::Backgrounds, "/f"}};
    EXPECT_EQ(roots, expected);
}

} // namespace
} // namespace pellix_desktop_lib::bridge
