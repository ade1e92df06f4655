// One holder per data folder, with real locks and sockets. flock locks belong to open files, not
// processes, so a second claim from this process meets the first just as a second process would.

#include "shell/setup/single_instance.hpp"

#include <atomic>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::shell::setup {
namespace {

using pellix_testing::ScratchFolder;

TEST(SingleInstance, ALaterClaimAsksTheHolderToShowAndTheFolderIsFreeOnceItGoes)
{
    struct Case {
        const char* name;
        std::string folder;
    };
    const Case cases[] = {
        {"a short path", "data"},
        // The socket's path would not fit a Unix socket address.
        {"a path longer than a socket address holds", "data-" + std::string(120, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder root;
        const auto folder = root / c.folder;
        std::filesystem::create_directories(folder);
        std::atomic<int> shown = 0;
        {
            auto first = claim_instance(folder, [&] { ++shown; });
            ASSERT_TRUE(first.has_value()) << first.error().display();
            ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceHolder>>(*first));
            struct stat lock {};
            ASSERT_EQ(::stat((folder / instance_lock_file).c_str(), &lock), 0);
            EXPECT_EQ(lock.st_mode & 0777, 0600u);

            auto second = claim_instance(folder, [] { ADD_FAILURE() << "the later claim shows nothing itself"; });
            ASSERT_TRUE(second.has_value()) << second.error().display();
            ASSERT_TRUE(std::holds_alternative<AnotherInstance>(*second));
            EXPECT_TRUE(std::get<AnotherInstance>(*second).reached);
            EXPECT_EQ(shown.load(), 1);
        }
        // The socket file of the holder that went is replaced, not an obstacle.
        auto again = claim_instance(folder, [] {});
        ASSERT_TRUE(again.has_value()) << again.error().display();
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceHolder>>(*again));
    }
}

TEST(SingleInstance, AFolderThatIsNotThereIsAnIoError)
{
    ScratchFolder root;
    auto claim = claim_instance(root / "absent", [] {});
    ASSERT_FALSE(claim.has_value());
    EXPECT_EQ(claim.error().kind(), pellix_core::ErrorKind::Io);
    EXPECT_NE(claim.error().display().find("pellix.lock"), std::string::npos) << claim.error().display();
}

} // namespace
} // namespace pellix_desktop_lib::shell::setup
