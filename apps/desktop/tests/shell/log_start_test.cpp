// The log as the real executable writes it. These runs use a display that does not exist: the
// records of PELLIX_TEST_LOG_RECORDS are logged before GTK starts, and the run then ends with
// status 101 and its crash entry, which keeps each case short.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/shell_process.hpp"
#include "pellix_testing/test_services.hpp"

namespace {

using namespace std::chrono_literals;
using pellix_testing::ScratchFolder;
using pellix_testing::ShellProcess;
using pellix_testing::ShellStart;

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs pellix to its end without a display and returns it for its log and standard error.
ShellProcess run_to_end(const std::filesystem::path& root, Environment environment, std::optional<uid_t> user = {})
{
    // The display name is fixed here, so the callers vary only the environment and the user. In
    // the environment, nullopt stands for a variable that is unset and an empty string for one
    // that is set but empty; the PELLIX_LOG and NO_COLOR cases depend on that difference.
    ShellStart start{pellix_testing::absent_display, std::move(environment), user};
    auto process = ShellProcess::start(root, start);
    // An ASSERT macro returns without a value, so it cannot be used in a function that returns the
    // process. The streamed error() is evaluated only when the check fails.
    EXPECT_TRUE(process.has_value()) << process.error();
    auto status = process->wait_for_exit(30s);
    // Checked here, status 101 is part of what every test below requires. The status is compared
    // as an optional, so a run that yields no status fails as well as one with another number.
    EXPECT_EQ(status, std::optional(101)) << process->standard_error();
    return std::move(*process);
}

// Reads the mode with lstat, so a link would give its own mode and not that of its target. The
// mask 07777 keeps set-user-ID, set-group-ID and sticky along with the nine permission bits, so an
// unexpected one of these breaks an exact comparison.
mode_t mode_of(const std::filesystem::path& path)
{
    // The structure starts as zeros, so a failed lstat gives mode 0, which matches neither 0600
    // nor 0700.
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(LogStart, OneRecordAtAFixedClockIsTheseBytes)
{
    ScratchFolder root;
    // A record is given as level, target and the rest as its message. The clock has nine
    // fractional digits and the log keeps six: .123456789 becomes .123456, cut off, since rounding
    // would give .123457.
    auto process = run_to_end(root.path(),
        {{"PELLIX_TEST_CLOCK", "2026-01-02T03:04:05.123456789Z"},
            {"PELLIX_TEST_LOG_RECORDS", "INFO pellix_desktop_lib Pellix starting bridge=0.3.0"}});
    const std::string log = process.log();
    // Only the first line is compared, because the crash entry follows it. Without a newline, find
    // gives npos, npos + 1 wraps to 0, and the empty string fails the comparison.
    EXPECT_EQ(log.substr(0, log.find('\n') + 1),
        "2026-01-02T03:04:05.123456Z  INFO pellix_desktop_lib: Pellix starting bridge=0.3.0\n");
    EXPECT_EQ(mode_of(process.log_path()), 0600u);
    EXPECT_EQ(mode_of(process.log_path().parent_path()), 0700u);
}

TEST(LogStart, AFailedStartEndsWith101AndAnEntryOnMain)
{
    ScratchFolder root;
    auto process = run_to_end(root.path(), {});
    const std::string log = process.log();
    // The entry is matched in two parts, up to "panicked at " and from the colon before the line
    // break. The source position between them can change without touching this test.
    EXPECT_NE(log.find(" PANIC on thread 'main': panicked at "), std::string::npos) << log;
    EXPECT_NE(log.find(":\nerror while running Pellix: Platform(\"cannot open the X display\")\n"), std::string::npos)
        << log;
    EXPECT_NE(process.standard_error().find("error while running Pellix"), std::string::npos);
}

TEST(LogStart, ALogOfMoreThanFiveMebibytesIsRotatedOverThePreviousOne)
{
    // 5 MiB is 5 x 1,048,576 = 5,242,880 bytes. The two sizes lie on either side of the limit, so
    // the test tells "more than" from "at least".
    struct Case {
        const char* name;
        std::uintmax_t size;
        bool rotated;
    };
    const Case cases[] = {
        {"exactly 5 MiB stays", 5'242'880, false},
        {"one byte more is rotated", 5'242'881, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder root;
        const auto folder = root / "state" / "Pellix";
        std::filesystem::create_directories(folder);
        // The old log is one unbroken run of 'o' without a line end. That makes its content easy
        // to recognise: no log line of the run would hold 64 of them in a row.
        const std::string old(c.size, 'o');
        pellix_testing::write_content(folder / "pellix.log", old);
        // A previous log is already there, so rotation has to replace it. Its size tells the two
        // outcomes apart: 6 bytes if it was left alone, 5,242,881 if the old log took its place.
        pellix_testing::write_content(folder / "pellix.previous.log", "older\n");
        auto process = run_to_end(root.path(), {{"PELLIX_TEST_LOG_RECORDS", "INFO pellix_desktop_lib marker"}});
        const std::string log = process.log();
        const std::string previous = pellix_testing::file_content(folder / "pellix.previous.log");
        if (c.rotated) {
            EXPECT_EQ(previous.size(), c.size);
            // No clock is fixed in this test, so only the first two digits of the year in the time
            // stamp can be checked.
            EXPECT_TRUE(log.starts_with("20")) << "a new file starts with the new lines";
            EXPECT_EQ(log.find(std::string(64, 'o')), std::string::npos);
        } else {
            EXPECT_EQ(previous, "older\n");
            // Without rotation the new lines are appended: the first 5,242,880 bytes are still the
            // old ones and the marker comes after them.
            EXPECT_EQ(log.substr(0, c.size), old);
        }
        // Holds in both cases. The search starts at the space before the level, so it does not
        // matter that in the appended log the new line follows the last 'o' directly.
        EXPECT_NE(log.find(" INFO pellix_desktop_lib: marker\n"), std::string::npos);
    }
}

// One record per level and kind of target; each case lists the messages that get through.
TEST(LogStart, PellixLogChoosesTheRecordsAsItsDirectivesSay)
{
    // The records are separated by line breaks. Their messages all differ, so a message found in
    // the log identifies the level and target it was logged with.
    const std::string records = "DEBUG other other-debug\n"
                                "INFO other other-info\n"
                                "WARN other other-warn\n"
                                "ERROR other other-error\n"
                                "TRACE pellix_capture pellix-trace\n"
                                "DEBUG pellix_capture pellix-debug\n"
                                "DEBUG glib:Gtk gtk-debug\n"
                                "WARN glib:Gtk gtk-warn";
    const std::vector<std::string> all{"other-debug", "other-info", "other-warn", "other-error", "pellix-trace",
        "pellix-debug", "gtk-debug", "gtk-warn"};
    // Three of the eight are held back by default: other-debug and gtk-debug lie below info, and
    // pellix-trace lies below the debug level of the pellix targets.
    const std::vector<std::string> defaults{"other-info", "other-warn", "other-error", "pellix-debug", "gtk-warn"};
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::vector<std::string> shown;
    };
    // In the prefix case, pellix_capture matches both pellix=info and pellix_capture=trace; the
    // longer one wins, so pellix-trace appears. Gtk=debug reaches the target glib:Gtk, and other
    // falls to the bare error level. A single bad directive discards the good ones too:
    // "warn,pellix=loud" still shows other-info, which warn alone would hide.
    const std::vector<Case> cases = {
        {"unset: info, and debug for pellix targets", std::nullopt, defaults},
        {"a single level in capitals", "WARN", {"other-warn", "other-error", "gtk-warn"}},
        {"prefix levels, the longest prefix wins", "error,pellix=info,pellix_capture=trace,Gtk=debug",
            {"other-error", "pellix-trace", "pellix-debug", "gtk-debug", "gtk-warn"}},
        {"one bad directive gives the default", "warn,pellix=loud", defaults},
        {"a prefix without a level gives the default", "warn,pellix_capture", defaults},
        {"set but empty lets nothing through", "", {}},
        {"only commas lets nothing through", ",,", {}},
        {"not UTF-8 gives the default", std::string("warn,\xff\xfe=debug"), defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder root;
        auto process = run_to_end(root.path(), {{"PELLIX_TEST_LOG_RECORDS", records}, {"PELLIX_LOG", c.variable}});
        const std::string log = process.log();
        for (const std::string& message : all) {
            const bool shown = std::ranges::find(c.shown, message) != c.shown.end();
            // Comparing presence with the expected flag makes a message that should be hidden fail
            // just like one that is missing. The colon before it and the line break after it tie
            // the match to a whole message.
            EXPECT_EQ(log.find(": " + message + "\n") != std::string::npos, shown) << message << "\n" << log;
        }
    }
}

// A log file that cannot be opened sends the lines to standard error, coloured unless NO_COLOR
// is set and not empty. A link in its place is never followed.
TEST(LogStart, WithoutTheFileTheLinesGoToStandardError)
{
    struct Case {
        const char* name;
        const char* obstacle; // "folder" or "link"
        std::optional<std::string> no_colour;
        bool coloured;
    };
    // In the colour cases a folder stands where the log file belongs, which cannot be opened for
    // writing. The link case sets NO_COLOR and is about where the line ends up: on standard error
    // and not in the linked file.
    const Case cases[] = {
        {"a folder, colours", "folder", std::nullopt, true},
        {"a folder, NO_COLOR=1", "folder", "1", false},
        {"a folder, NO_COLOR empty keeps colours", "folder", "", true},
        {"a link to another file", "link", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder root;
        const auto folder = root / "state" / "Pellix";
        std::filesystem::create_directories(folder);
        const auto elsewhere = root / "elsewhere.txt";
        if (std::string_view(c.obstacle) == "folder") {
            std::filesystem::create_directory(folder / "pellix.log");
        } else {
            pellix_testing::write_content(elsewhere, "untouched\n");
            std::filesystem::create_symlink(elsewhere, folder / "pellix.log");
        }
        auto process = run_to_end(root.path(),
            {{"PELLIX_TEST_LOG_RECORDS", "WARN pellix_desktop_lib to-standard-error"}, {"NO_COLOR", c.no_colour}});
        const std::string errors = process.standard_error();
        EXPECT_NE(errors.find("to-standard-error"), std::string::npos) << errors;
        // Code 33 is yellow and 0 resets it. The level is padded to five characters inside the
        // colour, hence the space before WARN.
        EXPECT_EQ(errors.find("\x1b[33m WARN\x1b[0m") != std::string::npos, c.coloured) << errors;
        // A wider check than the one above: with colours off, no escape sequence may appear
        // anywhere on standard error, not even around the time or the target.
        EXPECT_EQ(errors.find("\x1b[") != std::string::npos, c.coloured) << errors;
        if (std::string_view(c.obstacle) == "link") {
            // The content shows that nothing was appended through the link and that the file was
            // not truncated on opening.
            EXPECT_EQ(pellix_testing::file_content(elsewhere), "untouched\n");
        }
    }
}

// Without HOME and without an entry in the user database, the log goes to a folder of the
// user's own in the temporary folder.
TEST(LogStart, WithoutAnyHomeTheLogLivesInTheTemporaryFolder)
{
    ScratchFolder root;
    const auto temporary = root / "tmp";
    std::filesystem::create_directories(temporary);
    // The usual mode of a shared temporary folder, 01777. The run has another user ID and must be
    // able to create its own folder here. The mode is set explicitly because the one given at
    // creation is reduced by the umask.
    std::filesystem::permissions(temporary, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    // The test relies on this ID having no entry in the machine's user database; an entry would
    // supply a home folder. The number comes back in the name of the log's folder, pellix-54321.
    constexpr uid_t stranger = 54'321;
    auto process = run_to_end(root.path(),
        {{"HOME", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}, {"TMPDIR", temporary.string()},
            {"PELLIX_TEST_LOG_RECORDS", "INFO pellix_desktop_lib homeless"}},
        stranger);
    const auto log = temporary / "pellix-54321" / "pellix.log";
    EXPECT_NE(pellix_testing::file_content(log).find(" INFO pellix_desktop_lib: homeless\n"), std::string::npos)
        << process.standard_error();
    // The folder lies where other users can write, so it has to be closed to everyone but its
    // owner.
    EXPECT_EQ(mode_of(log.parent_path()), 0700u);
}

} // namespace
