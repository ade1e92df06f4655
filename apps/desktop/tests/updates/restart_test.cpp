/*
 * Runs exec_into for real, once through the update service and once directly. A successful exec
 * replaces the calling process, so the first test forks and judges the child by its exit code and
 * by the file the new version's script writes.
 */
#include "updates/restart.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellix_testing/scratch_folder.hpp"
#include "update_bed.hpp"

namespace pellix_desktop_lib::updates {
namespace {

namespace fs = std::filesystem;

TEST(RestartIntoUpdate, ReplacesTheProcessByTheInstalledVersion)
{
    pellix_testing::ScratchFolder scratch;
    pellix_update_testing::UpdateBed bed(scratch.path(), "1.0.0");
    bed.offer("1.2.0");
    auto services = bed.services();
    // The bed's own restart only records the path and returns an error, so the real one is put in
    // its place.
    services.restart = &exec_into;
    Updates updates(bed.settings(), services);
    ASSERT_TRUE(std::holds_alternative<update_status::Ready>(updates.check_release_feed(true)));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Comes back only on failure. _exit then ends the child without running the exit handlers
        // and test code it inherited from the parent.
        static_cast<void>(updates.restart_into_update());
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the restart came back";
    EXPECT_TRUE(pellix_update_testing::read_whole(bed.mark).starts_with("started")) << "the new version's bin/pellix ran";
}

TEST(RestartIntoUpdate, AnExecutableThatCannotRunComesBackWithItsError)
{
    pellix_testing::ScratchFolder scratch;
    const auto failure = exec_into(scratch.path() / "missing" / "pellix");
    EXPECT_EQ(failure.kind(), pellix_core::ErrorKind::Io);
    EXPECT_NE(failure.message().find("No such file"), std::string::npos) << failure.message();
}

} // namespace
} // namespace pellix_desktop_lib::updates
