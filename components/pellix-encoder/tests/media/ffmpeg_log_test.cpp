/*
 * Checks how text passed to av_log arrives in the program's own log: at which level, joined into
 * which lines, and with which bytes. Each test hands a lambda to a helper that routes FFmpeg's
 * log, captures records while the lambda runs and returns the level and line of those with the
 * ffmpeg target. The log filter is process-wide, so the helper sets it and puts it back around
 * each run.
 */
#include "pellix_encoder/media/ffmpeg_log.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "pellix_core/log/log.hpp"

namespace pellix_encoder::media {
namespace {

using pellix_core::log::CaptureSink;
using pellix_core::log::Level;
using pellix_core::log::ScopedSink;

struct Seen {
    Level level;
    std::string line;
    bool operator==(const Seen&) const = default;
};

// What reached our log from FFmpeg while `log` ran.
template <typename Log>
std::vector<Seen> routed(Log log)
{
    route_ffmpeg_log();
    // Trace is let through for ffmpeg, so an empty result means the routing dropped the line, not
    // the filter.
    pellix_core::log::set_filter("info,ffmpeg=trace");
    auto sink = std::make_shared<CaptureSink>();
    {
        ScopedSink installed(sink);
        log();
    }
    pellix_core::log::set_filter("info");
    std::vector<Seen> seen;
    for (const auto& record : sink->records()) {
        if (record.target == "ffmpeg") {
            // The message is fixed; FFmpeg's own text travels in the line field.
            EXPECT_EQ(record.message, "ffmpeg said");
            seen.push_back({record.level, record.field("line")});
        }
    }
    return seen;
}

TEST(FfmpegLog, LinesReachOurLogAtTheirWeight)
{
    struct Case {
        const char* name;
        int level;
        std::vector<Seen> expected;
    };
    const Case cases[] = {
        {"an error", AV_LOG_ERROR, {{Level::Warn, "could not open 7"}}},
        {"a warning", AV_LOG_WARNING, {{Level::Warn, "could not open 7"}}},
        {"an encoder's report", AV_LOG_INFO, {{Level::Debug, "could not open 7"}}},
        {"verbose detail", AV_LOG_VERBOSE, {}},
        {"debugging detail", AV_LOG_DEBUG, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(routed([&] { av_log(nullptr, c.level, "could not open %d\n", 7); }), c.expected);
    }
}

TEST(FfmpegLog, PiecesOfALineBecomeOneRecord)
{
    const auto seen = routed([] {
        av_log(nullptr, AV_LOG_INFO, "profile %s, ", "High");
        av_log(nullptr, AV_LOG_WARNING, "level %.1f", 4.0);
        av_log(nullptr, AV_LOG_INFO, "\n");
    });
    // The most severe piece decides.
    EXPECT_EQ(seen, (std::vector<Seen>{{Level::Warn, "profile High, level 4.0"}}));
}

// Each invalid byte becomes its own U+FFFD, so two bad bytes give two three-byte sequences.
TEST(FfmpegLog, TextFromFilesIsRepairedAndEndlessLinesAreCut)
{
    // A tag read from a file can hold any bytes.
    EXPECT_EQ(routed([] { av_log(nullptr, AV_LOG_WARNING, "title \xff\xfe!\n"); }),
        (std::vector<Seen>{{Level::Warn, "title \xEF\xBF\xBD\xEF\xBF\xBD!"}}));

    // Five pieces make 3000 bytes with no newline, past the 2048 mark; a line may overshoot that
    // by at most one 600-byte piece.
    const std::string chunk(600, 'x');
    const auto seen = routed([&] {
        for (int piece = 0; piece < 5; ++piece)
            av_log(nullptr, AV_LOG_WARNING, "%s", chunk.c_str());
    });
    ASSERT_FALSE(seen.empty()) << "a line without its newline still arrives once it is long";
    for (const Seen& s : seen)
        EXPECT_LE(s.line.size(), 2048u + 600u);
    // Whatever is still pending ends with the next newline.
    EXPECT_FALSE(routed([] { av_log(nullptr, AV_LOG_WARNING, "\n"); }).empty());
}

TEST(FfmpegLog, RoutingTwiceRoutesOnce)
{
    // The helper routes again, so a doubled hook would show up as two records.
    route_ffmpeg_log();
    const auto seen = routed([] { av_log(nullptr, AV_LOG_ERROR, "once\n"); });
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
} // namespace pellix_encoder::media
