/*
 * Checks three sets of updater rules without starting a server: which texts parse as a version,
 * which executable paths lead to an install root, and when scheduled checks run. The first two
 * tests walk tables in which nullopt marks an input that must be refused. The third hands the
 * scheduler a callback that records delays and queues the work, so the test decides when a delay
 * has passed.
 */
#include <gtest/gtest.h>

#include "updates/package_install.hpp"
#include "updates/scheduled_checks.hpp"
#include "updates/semantic_version.hpp"

namespace pellix_desktop_lib::updates {
namespace {

TEST(SemanticVersion, ReadsEveryPartAndRefusesWhatIsNoVersion)
{
    struct Case {
        const char* text;
        std::optional<SemanticVersion> expected;
    };
    const Case cases[] = {
        {"1.2.3", SemanticVersion{1, 2, 3, "", ""}},
        {"0.0.0", SemanticVersion{0, 0, 0, "", ""}},
        {"1.2.3-beta.1", SemanticVersion{1, 2, 3, "beta.1", ""}},
        {"1.2.3+build.7", SemanticVersion{1, 2, 3, "", "build.7"}},
        {"1.2.3-rc-1+001", SemanticVersion{1, 2, 3, "rc-1", "001"}},
        // Build metadata may begin with 0; numbers and numeric pre-release identifiers may not.
        {"01.2.3", std::nullopt},
        {"1.2.3-01", std::nullopt},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"v1.2.3", std::nullopt},
        {"1.2.3-", std::nullopt},
        {"1.2.3+", std::nullopt},
        {"1.2.3-a..b", std::nullopt},
        {"1.2.3+a/b", std::nullopt},
        {"../../x", std::nullopt},
        {"99999999999999999999.0.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_semantic_version(c.text);
        // A refused text ends its case here, because the lines below dereference the parsed value.
        if (!c.expected) {
            EXPECT_FALSE(parsed);
            continue;
        }
        ASSERT_TRUE(parsed) << parsed.error().display();
        EXPECT_EQ(*parsed, *c.expected);
    }
}

TEST(InstallRoot, OnlyAVersionFolderOfAVersionsFolderBelongsToTheUpdater)
{
    struct Case {
        const char* executable;
        std::optional<const char*> root;
    };
    // The root is the folder above `versions`: `/opt/p/versions/0.1.0+b/bin/pellix` gives
    // `/opt/p`. A folder named `version`, or a program other than `pellix`, breaks the pattern and
    // gives no root.
    const Case cases[] = {
        {"/home/u/.local/lib/pellix/versions/1.2.0/bin/pellix", "/home/u/.local/lib/pellix"},
        {"/opt/p/versions/0.1.0+b/bin/pellix", "/opt/p"},
        {"/usr/bin/pellix", std::nullopt},
        {"/work/build/apps/desktop/pellix", std::nullopt},
        {"/opt/p/versions/1.2.0/bin/other", std::nullopt},
        {"/opt/p/version/1.2.0/bin/pellix", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        const auto root = install_root_of(c.executable);
        if (c.root) {
            ASSERT_TRUE(root);
            EXPECT_EQ(*root, std::filesystem::path(*c.root));
        } else {
            ASSERT_FALSE(root);
            EXPECT_EQ(root.error().message(), not_installed_by_updater);
        }
    }
}

TEST(ScheduledChecks, WaitFirstThenEveryIntervalReadingTheSettingEachTime)
{
    // A build without a feed answers disabled and fetches nothing, so only the timing is seen.
    UpdaterSettings settings;
    auto updates = std::make_shared<Updates>(settings, UpdateServices{});
    std::vector<std::chrono::milliseconds> delays;
    // Work is kept here instead of being run, and the newest piece is at the back.
    std::vector<std::function<void()>> queued;
    int setting_reads = 0;
    scheduled_update_checks(
        updates,
        [&](std::chrono::milliseconds delay, std::function<void()> work) {
            delays.push_back(delay);
            queued.push_back(std::move(work));
        },
        [&] {
            ++setting_reads;
            return true;
        },
        CheckSchedule{});
    ASSERT_EQ(delays, std::vector<std::chrono::milliseconds>{std::chrono::seconds(30)});
    EXPECT_EQ(setting_reads, 0) << "nothing before the first delay";
    for (int run = 0; run < 2; ++run) {
        // Copied out before the call: running it queues the next piece, and that push may
        // reallocate the vector and destroy a function still running inside it.
        auto next = queued.back();
        next();
    }
    EXPECT_EQ(setting_reads, 2);
    // One first delay of 30 seconds, then 21,600 seconds (six hours) queued by each of the two
    // runs.
    EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{
                          std::chrono::seconds(30), std::chrono::seconds(21'600), std::chrono::seconds(21'600)}));

    // The checks end with the service.
    updates.reset();
    // The work queued last finds the service gone, so it neither reads the setting nor queues
    // more. This holds only while the schedule does not keep the service alive itself.
    queued.back()();
    EXPECT_EQ(setting_reads, 2);
    EXPECT_EQ(delays.size(), 3u);
}

} // namespace
} // namespace pellix_desktop_lib::updates
