#include "pellix_core/log/log.hpp"

#include <gtest/gtest.h>

namespace pellix_core::log {
namespace {

TEST(Log, TheDefaultFilterShowsInfoAndPellixDebug)
{
    ASSERT_TRUE(set_filter("info,pellix=debug"));
    EXPECT_TRUE(enabled(Level::Info, "other"));
    EXPECT_FALSE(enabled(Level::Debug, "other"));
    EXPECT_TRUE(enabled(Level::Debug, "pellix_storage::settings"));
    EXPECT_FALSE(enabled(Level::Trace, "pellix_storage::settings"));
}

TEST(Log, TheLongestMatchingPrefixDecides)
{
    ASSERT_TRUE(set_filter("warn,pellix=debug,pellix_capture=error"));
    EXPECT_TRUE(enabled(Level::Debug, "pellix_storage::library"));
    EXPECT_FALSE(enabled(Level::Warn, "pellix_capture::session"));
    EXPECT_TRUE(enabled(Level::Error, "pellix_capture::session"));
    EXPECT_FALSE(enabled(Level::Info, "webkit"));
    EXPECT_FALSE(set_filter("info,pellix=loud")) << "a level it does not know is reported";
    EXPECT_FALSE(enabled(Level::Debug, "pellix_storage")) << "and its entry ignored";
    set_filter("info,pellix=debug");
}

TEST(Log, OffLetsNothingThroughUnlessALongerPrefixSaysOtherwise)
{
    ASSERT_TRUE(set_filter("off"));
    EXPECT_FALSE(enabled(Level::Error, "other"));
    EXPECT_FALSE(enabled(Level::Error, "pellix_storage"));
    ASSERT_TRUE(set_filter("off,pellix=warn,pellix_capture=off"));
    EXPECT_FALSE(enabled(Level::Error, "other"));
    EXPECT_TRUE(enabled(Level::Warn, "pellix_storage"));
    EXPECT_FALSE(enabled(Level::Error, "pellix_capture::session"));
    set_filter("info,pellix=debug");
}

TEST(Log, ACaptureSinkSeesRecordsWithTheirFieldsWhileItIsInstalled)
{
    set_filter("info,pellix=debug");
    auto capture = std::make_shared<CaptureSink>();
    {
        ScopedSink installed(capture);
        warn("pellix_storage::settings", "settings file is invalid; using defaults", {{"err", "missing field `x`"}});
        debug("elsewhere", "filtered out");
    }
    info("pellix_storage::settings", "after the guard");
    auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].target, "pellix_storage::settings");
    EXPECT_EQ(records[0].message, "settings file is invalid; using defaults");
    EXPECT_EQ(records[0].field("err"), "missing field `x`");
    EXPECT_EQ(records[0].field("none"), "");
}

} // namespace
} // namespace pellix_core::log
