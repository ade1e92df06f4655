/*
 * Checks the temporary folder an export works in: its access rights, its names, its removal with
 * its owner, and the sweep of folders left by ended processes. The process id in the folder's name
 * ties these together, as creation writes it and the sweep decides by it. The tests work inside a
 * pellix_testing::ScratchFolder, another type of the same name, so the sweep meets only what the
 * test put there.
 */
#include "mixer/scratch_folder.hpp"

#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::mixer {
namespace {

TEST(ScratchFolder, IsPrivateHoldsExclusiveUuidNamedFilesAndGoesWithEverythingInIt)
{
    pellix_testing::ScratchFolder parent;
    std::filesystem::path folder;
    {
        auto scratch = ScratchFolder::create(parent.path());
        ASSERT_TRUE(scratch) << scratch.error().display();
        folder = scratch->path();
        // The word struct is needed, because the function stat hides the type of the same name.
        struct stat status { };
        ASSERT_EQ(::stat(folder.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_TRUE(folder.filename().native().starts_with("pellix-export-" + std::to_string(::getpid()) + "-"));

        auto first = scratch->new_file("extras", ".caf");
        auto second = scratch->new_file("extras", ".caf");
        ASSERT_TRUE(first && second);
        EXPECT_NE(*first, *second);
        // The fixed 4 is the version digit of a random UUID.
        EXPECT_TRUE(std::regex_match(first->filename().string(),
            std::regex("pellix-extras-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[0-9A-F]{4}-[0-9A-F]{12}\\.caf")))
            << *first;
        // Succeeds only if new_file has made the file and not merely chosen a name.
        ASSERT_EQ(::stat(first->c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // Moved-from values must not remove the folder the new owner holds.
        ScratchFolder moved = std::move(*scratch);
        // Assigning an error destroys the moved-from value at a point where the folder can still
        // be looked at.
        scratch = std::unexpected(pellix_core::CoreError::platform("gone"));
        EXPECT_TRUE(std::filesystem::exists(*first));
        // A subfolder with a file in it: a plain directory removal fails when there is content, so
        // the removal has to be recursive.
        std::filesystem::create_directory(moved.path() / "stage");
        pellix_testing::write_content(moved.path() / "stage" / "part", "x");
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(ScratchFolder, MissingParentFailsWithTheSystemText)
{
    auto scratch = ScratchFolder::create("/nonexistent-pellix-parent");
    ASSERT_FALSE(scratch);
    EXPECT_EQ(scratch.error().display(),
        "platform error: could not create the export's temporary folder: No such file or directory");
}

// A pid that no process holds: a child that has been reaped.
pid_t finished_pid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // Until it is waited for, an ended child remains a zombie that still holds its pid and would
    // pass for running.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(ScratchFolder, SweepRemovesOnlyFoldersOfProcessesThatAreGone)
{
    pellix_testing::ScratchFolder parent;
    const auto make = [&](const std::string& name) {
        std::filesystem::create_directory(parent / name);
        pellix_testing::write_content(parent / name / "pellix-extras-X.caf", "left over");
        return parent / name;
    };
    const auto dead = make("pellix-export-" + std::to_string(finished_pid()) + "-abc123");
    const auto ours = make("pellix-export-" + std::to_string(::getpid()) + "-abc123");
    // Pid 1 is running, yet probing it with a signal can fail with EPERM for an ordinary user;
    // that refusal does not mean the process is gone.
    const auto running = make("pellix-export-1-abc123");
    // This name and the next carry a dead pid, so only their shape saves them: one has another
    // prefix, the other nothing after the pid.
    const auto foreign = make("pellix-exported-" + std::to_string(finished_pid()) + "-abc123");
    const auto no_suffix = make("pellix-export-" + std::to_string(finished_pid()));
    // A link named like a dead export's folder must not lead the sweep elsewhere.
    const auto target = make("elsewhere");
    std::filesystem::create_directory_symlink(target, parent / ("pellix-export-" + std::to_string(finished_pid()) + "-lnk"));

    sweep_abandoned_scratch(parent.path());

    EXPECT_FALSE(std::filesystem::exists(dead));
    // Looks for the file inside, so a folder that was emptied but left standing fails too. For the
    // link's target it shows that the link was not followed.
    for (const auto& kept : {ours, running, foreign, no_suffix, target})
        EXPECT_TRUE(std::filesystem::exists(kept / "pellix-extras-X.caf")) << kept;
}

} // namespace
} // namespace pellix_bridge::mixer
