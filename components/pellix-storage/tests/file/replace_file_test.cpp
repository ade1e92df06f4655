/*
 * Runs replace_file against real folders and checks both the target and the temporary file beside
 * it after each outcome. A success leaves the target with exactly the given bytes and no temporary
 * file. A failure while the temporary file is written leaves the target as it was, and a failed
 * rename leaves both the target and the finished temporary file in place. The step in the error
 * tells the two failures apart.
 */
#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "pellix_storage/file/replace_file.hpp"
#include "scratch_folder.hpp"

namespace pellix_storage::file {
namespace {

using testing::file_content;
using testing::ScratchFolder;
using testing::write_content;

TEST(ReplaceFile, TheTemporaryFileSitsBesideTheTargetUnderTheTargetsNameAndTmp)
{
    EXPECT_EQ(temporary_path("/data/settings.json"), "/data/settings.json.tmp");
    EXPECT_EQ(temporary_path("bundle.pellix/editor.json"), "bundle.pellix/editor.json.tmp");
}

TEST(ReplaceFile, CreatesOrReplacesTheWholeFileAndLeavesNoTemporaryFile)
{
    ScratchFolder folder;
    auto target = folder.path() / "settings.json";
    struct Case {
        const char* name;
        std::string content;
    };
    // The cases share one target and run in order: the first creates it, each later one replaces
    // what the case before left. The second puts 2 bytes over 12, so a leftover tail would show.
    // The explicit length 5 keeps the bytes after the NUL.
    const Case cases[] = {
        {"new file", "{\n  \"a\": 1\n}"},
        {"shorter content replaces longer", "{}"},
        {"bytes of any kind", std::string("a\0b\xff\n", 5)},
        {"empty", ""},
        {"larger than one write", std::string(300000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto replaced = replace_file(target, c.content);
        ASSERT_TRUE(replaced) << replaced.error().error.display();
        EXPECT_EQ(file_content(target), c.content);
        EXPECT_FALSE(std::filesystem::exists(temporary_path(target)));
    }
}

TEST(ReplaceFile, AFailureBeforeTheRenameLeavesTheTargetAsItWas)
{
    ScratchFolder folder;
    // The folder itself is absent, so opening the temporary file fails with ENOENT; replace_file
    // does not create parent folders.
    auto missing_folder = replace_file(folder.path() / "absent" / "settings.json", "{}");
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error().step, ReplaceStep::WriteTemporary);
    EXPECT_EQ(missing_folder.error().error.code().value(), ENOENT);

    // A folder in the temporary file's place cannot be opened for writing.
    auto target = folder.path() / "editor.json";
    write_content(target, "old");
    std::filesystem::create_directory(temporary_path(target));
    auto blocked = replace_file(target, "new");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().step, ReplaceStep::WriteTemporary);
    EXPECT_EQ(file_content(target), "old");
}

TEST(ReplaceFile, AFailedRenameLeavesTheTargetAndTheCompleteTemporaryFile)
{
    ScratchFolder folder;
    auto target = folder.path() / "settings.json";
    // A folder at the target's path lets the temporary file be written in full, then makes the
    // rename fail with EISDIR.
    std::filesystem::create_directories(target / "inside");
    auto replaced = replace_file(target, "{\"new\": true}");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().step, ReplaceStep::Rename);
    EXPECT_EQ(replaced.error().error.code().value(), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    EXPECT_EQ(file_content(temporary_path(target)), "{\"new\": true}");
}

} // namespace
} // namespace pellix_storage::file
