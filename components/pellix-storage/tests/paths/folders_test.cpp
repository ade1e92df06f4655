/*
 * Checks how the home, data and default recordings folders are derived from HOME, the XDG
 * variables and the user-dirs.dirs file. Each test sets the variables it depends on through
 * guards, so the results don't hang on the machine's own settings, and the old values return at
 * scope end. The environment belongs to the whole process, so these tests must not run in parallel
 * threads.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "../library/test_database.hpp"
#include "pellix_storage/paths/folders.hpp"

namespace pellix_storage::paths {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryFolder;

TEST(Folders, TheHomeFolderIsHomeWhenSetElseTheUserDatabase)
{
    {
        ScopedEnvironment home("HOME", "/somewhere/home");
        EXPECT_EQ(*home_dir(), "/somewhere/home");
    }
    // An empty HOME counts as unset. The user database's answer differs between machines, so only
    // its shape is checked: absolute and not empty.
    ScopedEnvironment empty("HOME", "");
    auto from_database = home_dir();
    ASSERT_TRUE(from_database) << from_database.error().display();
    EXPECT_TRUE(from_database->is_absolute());
    EXPECT_NE(*from_database, "");
}

TEST(Folders, TheDataFolderFollowsXdgDataHome)
{
    ScopedEnvironment home("HOME", "/h");
    struct Case {
        std::string name;
        std::string data_home;
        std::string expected;
    };
    const Case cases[] = {
        {"set", "/data", "/data/app.pellix.desktop"},
        {"unset (empty)", "", "/h/.local/share/app.pellix.desktop"},
        {"relative values are ignored", "relative/data", "/h/.local/share/app.pellix.desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, so the variable is put back before the next case sets its own
        // value.
        ScopedEnvironment data_home("XDG_DATA_HOME", c.data_home);
        EXPECT_EQ(*data_dir(), c.expected);
    }
}

TEST(Folders, TheDefaultRecordingsFolderIsPellixInTheVideosFolder)
{
    TemporaryFolder folder;
    std::string home = folder.path().string();
    ScopedEnvironment home_variable("HOME", home);
    // With this variable empty, the file is looked up in .config below HOME, where the loop writes
    // it.
    ScopedEnvironment config_home("XDG_CONFIG_HOME", "");
    struct Case {
        std::string name;
        std::string user_dirs; // contents of ~/.config/user-dirs.dirs; no file when empty
        std::string expected; // relative to the home folder unless absolute
    };
    const Case cases[] = {
        {"no user-dirs file", "", "Videos/Pellix"},
        {"relative to HOME", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n", "Filme/Pellix"},
        {"absolute, trailing slash", "# comment\nXDG_VIDEOS_DIR=\"/media/videos/\"\n", "/media/videos/Pellix"},
        {"the last line wins", "XDG_VIDEOS_DIR=\"$HOME/A\"\nXDG_VIDEOS_DIR=\"$HOME/B\"\n", "B/Pellix"},
        {"other folders are not videos", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "Videos/Pellix"},
        {"a relative value is ignored", "XDG_VIDEOS_DIR=\"Filme\"\n", "Videos/Pellix"},
        {"the home folder itself", "XDG_VIDEOS_DIR=\"$HOME/\"\n", "Pellix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the folder keeps one case's file from reaching the next, so a case without a
        // file can stand anywhere in the table.
        std::filesystem::remove_all(folder.path() / ".config");
        if (!c.user_dirs.empty()) {
            std::filesystem::create_directories(folder.path() / ".config");
            std::ofstream(folder.path() / ".config" / "user-dirs.dirs") << c.user_dirs;
        }
        // Joining with an absolute right side drops the left one, so the expected value for
        // /media/videos/Pellix stays as it is, while Filme/Pellix lands below the temporary home.
        EXPECT_EQ(*default_recordings_dir(), folder.path() / c.expected);
    }
}

TEST(Folders, XdgConfigHomeHoldsTheUserDirsFile)
{
    TemporaryFolder folder;
    ScopedEnvironment home("HOME", (folder.path() / "home").string());
    ScopedEnvironment config_home("XDG_CONFIG_HOME", (folder.path() / "config").string());
    std::filesystem::create_directories(folder.path() / "config");
    std::ofstream(folder.path() / "config" / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Clips\"\n";
    // The file comes from the config folder, yet $HOME inside it still expands to HOME. The home
    // folder is never created here, so the lookup must not require it to exist.
    EXPECT_EQ(*default_recordings_dir(), folder.path() / "home" / "Clips" / "Pellix");
}

} // namespace
} // namespace pellix_storage::paths
