/*
 * Checks how SystemOpener hands targets to the desktop: open starts xdg-open, and reveal asks the
 * file manager on the session bus, falling back to opening the parent folder. A RecordingOpener
 * collects what was started, and is set up before the calls it should see. The started programs
 * run on their own, so the tests wait for their records instead of reading them at once. Bus and
 * environment are replaced per test through scoped objects.
 */
#include "pellix_platform/desktop/system_opener.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "pellix_testing/file_manager_service.hpp"
#include "pellix_testing/recording_opener.hpp"

namespace pellix_platform::desktop {
namespace {

using namespace std::chrono_literals;

TEST(SystemOpener, HandsOverOnlyAbsolutePathsAndHttpsAddresses)
{
    struct Case {
        const char* name;
        std::string_view target;
        bool opened;
    };
    const Case cases[] = {
        {"a folder", "/home/ann/Videos/Pellix", true},
        {"a path with blanks and quotes", "/tmp/a 'b' \"c\" $(x)", true},
        {"the product site", "https://pellix.app/feedback?type=bug&v=0.1.3", true},
        // Each of these could make xdg-open do something else than show a file or a page.
        {"a relative path", "Videos/Pellix", false},
        {"an option", "--help", false},
        {"a plain web address", "http://pellix.app", false},
        {"another scheme", "file:///etc/passwd", false},
        {"a scheme alone", "https://", false},
        {"a line break", "/tmp/a\n/tmp/b", false},
        {"a tab", "https://pellix.app/\tx", false},
        {"nothing", "", false},
    };
    pellix_testing::RecordingOpener opener;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check and the call have to agree: a target that may_open refuses must not be started
        // by open either.
        EXPECT_EQ(may_open(c.target), c.opened);
        const auto outcome = SystemOpener().open(c.target);
        EXPECT_EQ(outcome.has_value(), c.opened);
        if (c.opened)
            expected.emplace_back(c.target);
        else
            EXPECT_EQ(outcome.error().display(), "invalid input: only absolute paths and https addresses are opened");
    }
    auto opened = opener.wait_for(expected.size());
    // The starts run side by side and may record in any order, so both lists are sorted before
    // comparing.
    std::ranges::sort(opened);
    std::ranges::sort(expected);
    EXPECT_EQ(opened, expected);
}

TEST(SystemOpener, LeavesNoZombieBehind)
{
    pellix_testing::RecordingOpener opener;
    // Several starts in a row, so that cleaning up only the latest child would not be enough to
    // pass.
    constexpr std::size_t starts = 50;
    for (std::size_t n = 0; n < starts; ++n)
        ASSERT_TRUE(SystemOpener().open("/tmp/" + std::to_string(n)).has_value());
    EXPECT_EQ(opener.wait_for(starts).size(), starts);
    // The starts have written their lines but may still be running; once every one has ended,
    // none may be left as a zombie, which would still count as a child.
    using pellix_testing::Children;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // An ended child stays in the process table until its parent has waited for it. The loop runs
    // until no child of either kind is left, and the deadline turns a leftover one into a failed
    // expectation instead of a hang.
    while (pellix_testing::child_processes(Children::All) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pellix_testing::child_processes(Children::Ended), 0u);
    EXPECT_EQ(pellix_testing::child_processes(Children::All), 0u);
}

TEST(SystemOpener, AnOpenerThatCannotStartIsAnIoError)
{
    pellix_testing::ScratchFolder empty;
    // With an empty folder as the only place to search, xdg-open is not found. The target itself
    // is valid, so the error comes from the start and not from the path check.
    pellix_testing::ScopedEnvironment path("PATH", empty.path().string());
    const auto outcome = SystemOpener().open("/tmp");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind(), pellix_core::ErrorKind::Io);
    EXPECT_EQ(outcome.error().display(), "I/O error: could not start xdg-open: No such file or directory");
}

// A file with blanks, "#" and "%" in its path: the file manager must get it percent-encoded.
constexpr std::string_view odd_file = "/tmp/Demo 1/#take%2.mov";
// A blank becomes %20 and "#" becomes %23. The percent sign is encoded too, so "take%2" turns into
// "take%252"; slashes stay as they are.
constexpr std::string_view odd_file_uri = "file:///tmp/Demo%201/%23take%252.mov";

TEST(SystemOpenerReveal, TheFileManagerOnTheSessionBusGetsTheFilesUri)
{
    auto bus = pellix_testing::PrivateSessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    ASSERT_TRUE((*bus)->serve_file_manager().has_value());
    pellix_testing::RecordingOpener opener;
    ASSERT_TRUE(SystemOpener().reveal(odd_file).has_value());
    ASSERT_TRUE(SystemOpener().reveal("/tmp/second.mov").has_value());
    // One entry per reveal, each with a single URI, in the order of the calls.
    EXPECT_EQ((*bus)->wait_for_shown(2),
        (std::vector<std::vector<std::string>>{{std::string(odd_file_uri)}, {"file:///tmp/second.mov"}}));
    // That nothing was started can only be seen by waiting; half a second without a record counts
    // as none.
    EXPECT_TRUE(opener.wait_for(1, 500ms).empty()) << "the folder is not opened as well";
}

TEST(SystemOpenerReveal, WithoutAFileManagerTheParentFolderIsOpened)
{
    struct Case {
        const char* name;
        bool bus;
        std::string_view path;
        std::string folder;
    };
    // The parent is that of the item itself: for "/tmp/Demo 1/Exports/" it is "/tmp/Demo 1", not
    // the Exports folder that cutting at the last slash would give. For an item in the root it is
    // "/", not an empty text. The folder goes to the opener as a plain path, without
    // percent-encoding.
    const Case cases[] = {
        {"a bus without a file manager", true, odd_file, "/tmp/Demo 1"},
        {"no session bus at all", false, odd_file, "/tmp/Demo 1"},
        {"a folder's trailing slash", false, "/tmp/Demo 1/Exports/", "/tmp/Demo 1"},
        {"a file in the root", false, "/clip.mov", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case fills one of the two. They are declared outside the branches so that the bus
        // or the changed address lasts until the reveal has been checked.
        std::optional<std::unique_ptr<pellix_testing::PrivateSessionBus>> bus;
        std::optional<pellix_testing::ScopedEnvironment> no_bus;
        if (c.bus) {
            auto started = pellix_testing::PrivateSessionBus::start();
            ASSERT_TRUE(started) << started.error();
            bus.emplace(std::move(*started));
        } else {
            // No socket exists at this address, so connecting to the bus fails and the fallback
            // has to step in.
            no_bus.emplace("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/pellix-test/bus"));
        }
        pellix_testing::RecordingOpener opener;
        ASSERT_TRUE(SystemOpener().reveal(c.path).has_value());
        EXPECT_EQ(opener.wait_for_started(1), std::vector<std::vector<std::string>>{{c.folder}});
    }
}

TEST(SystemOpenerReveal, OnlyAnAbsolutePathIsRevealed)
{
    pellix_testing::RecordingOpener opener;
    // The web address is of a kind that open accepts, but reveal needs a path with a parent folder
    // and refuses it.
    for (std::string_view path : {"clip.mov", "-R", "https://pellix.app/x", "/tmp/a\nb", ""}) {
        SCOPED_TRACE(path);
        const auto outcome = SystemOpener().reveal(path);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().display(), "invalid input: only absolute paths are revealed");
    }
    // A refused path must not reach the fallback either, so no folder may have been opened.
    EXPECT_TRUE(opener.wait_for(1, 500ms).empty());
}

} // namespace
} // namespace pellix_platform::desktop
