// The exporter's small rules as tables: when progress is reported, which caption a frame shows,
// and the BT.709 values a colour becomes.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/canvas.hpp"
#include "export/bt709_planes.hpp"
#include "export/caption_at.hpp"
#include "export/export_reporter.hpp"

namespace {

namespace exporting = pellix_bridge::exporting;
namespace compositor = pellix_bridge::compositor;

struct Recorded {
    std::vector<double> fractions;
    // Answer false on this call (counted from 0).
    std::optional<std::size_t> refuse_at;
};

bool record(double fraction, void* context)
{
    auto& recorded = *static_cast<Recorded*>(context);
    const bool go_on = recorded.refuse_at != recorded.fractions.size();
    recorded.fractions.push_back(fraction);
    return go_on;
}

// Every frame of `total` through the reporter, then the final call; the frames reported.
Recorded run_frames(std::size_t total)
{
    Recorded recorded;
    exporting::ExportReporter reporter(&record, &recorded);
    for (std::size_t done = 1; done <= total; ++done)
        EXPECT_TRUE(reporter.frame_done(done, total));
    reporter.finish();
    return recorded;
}

TEST(ExportProgress, ReportsTheFirstFrameStepsOfAtLeastAHalfPercentAndTheLast)
{
    struct Case {
        const char* name;
        std::size_t total;
        // Reports before the final 1.0: at least, at most.
        std::size_t fewest;
        std::size_t most;
    };
    const Case cases[] = {
        {"one frame: its 1.0, then the final 1.0", 1, 1, 1},
        {"few frames: every one", 3, 3, 3},
        // Steps of 0.005 that binary fractions put just below it are passed over.
        {"200 frames", 200, 100, 200},
        // 1/1000, then every fifth frame (or sixth, where 0.005 falls just short in binary), and
        // always the last.
        {"1000 frames", 1000, 167, 201},
        {"100000 frames", 100000, 199, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recorded recorded = run_frames(c.total);
        const std::size_t reports = recorded.fractions.size() - 1;
        ASSERT_GE(reports, c.fewest);
        ASSERT_LE(reports, c.most);
        EXPECT_DOUBLE_EQ(recorded.fractions.front(), 1.0 / static_cast<double>(c.total));
        EXPECT_EQ(recorded.fractions[reports - 1], 1.0);
        EXPECT_EQ(recorded.fractions.back(), 1.0);
        for (std::size_t i = 1; i + 1 < reports; ++i) {
            EXPECT_GE(recorded.fractions[i] - recorded.fractions[i - 1], 0.005 - 1e-12) << "report " << i;
            // No frame worth a report was passed over: the step is at most one frame past 0.005.
            EXPECT_LT(recorded.fractions[i] - recorded.fractions[i - 1], 0.005 + 1.0 / c.total + 1e-12);
        }
    }
}

TEST(ExportProgress, FalseCancelsAndANullCallbackNeverDoes)
{
    Recorded recorded{.fractions = {}, .refuse_at = 0};
    exporting::ExportReporter refusing(&record, &recorded);
    EXPECT_FALSE(refusing.frame_done(1, 10));

    exporting::ExportReporter silent(nullptr, nullptr);
    for (std::size_t done = 1; done <= 10; ++done)
        EXPECT_TRUE(silent.frame_done(done, 10));
    silent.finish();
}

TEST(ExportCaptions, TheFirstCueCoveringTheFramesOutputTime)
{
    pellix_bridge::exporting::job::ExportJob job;
    job.fps = 30;
    job.captions = std::vector<pellix_bridge::exporting::job::JobCaption>{
        {1000, 2000, "first"},
        {1500, 3000, "overlapping"},
        {4000, 4000.5, "short"},
    };
    struct Case {
        const char* name;
        std::size_t index;
        std::optional<std::string> text;
        double progress;
    };
    const Case cases[] = {
        {"before every cue", 0, std::nullopt, 0},
        {"at a cue's start", 30, "first", 0},
        // 1500 ms: both cues cover it; the earlier in the list wins.
        {"overlap", 45, "first", 0.5},
        // 2000 ms is the first cue's end, which it does not include.
        {"at an end", 60, "overlapping", 1.0 / 3.0},
        // The frame's output time, index x 1000 / fps, not its recording time.
        {"a cue shorter than 1 ms divides by 1", 120, "short", 0},
        {"after every cue", 200, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto caption = exporting::caption_at(job, c.index);
        ASSERT_EQ(caption.has_value(), c.text.has_value());
        if (!caption)
            continue;
        EXPECT_EQ(caption->text, *c.text);
        EXPECT_NEAR(caption->progress, c.progress, 1e-9);
    }
    job.captions.reset();
    EXPECT_FALSE(exporting::caption_at(job, 30));
}

TEST(ExportColours, Bt709LimitedRange)
{
    struct Case {
        const char* name;
        std::uint32_t pixel;
        int y, u, v;
    };
    // Y = 16 + 219 (0.2126 R + 0.7152 G + 0.0722 B), U and V 128 ± 112 at the extremes.
    const Case cases[] = {
        {"black", 0xff000000, 16, 128, 128},
        {"white", 0xffffffff, 235, 128, 128},
        {"red", 0xffff0000, 63, 102, 240},
        {"green", 0xff00ff00, 173, 42, 26},
        {"blue", 0xff0000ff, 32, 240, 118},
        {"mid grey", 0xff808080, 126, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        compositor::Canvas canvas(4, 2);
        canvas.fill(c.pixel);
        std::vector<std::uint8_t> y(8), u(2), v(2);
        exporting::convert_to_bt709(canvas, {y.data(), u.data(), v.data(), 4, 1, 1});
        for (const std::uint8_t value : y)
            EXPECT_EQ(value, c.y);
        EXPECT_EQ(u[0], c.u);
        EXPECT_EQ(v[1], c.v);
    }
}

TEST(ExportColours, ChromaIsTheMeanOfItsBlock)
{
    compositor::Canvas canvas(2, 2);
    canvas.fill(0xff000000);
    canvas.row(0)[0] = 0xffff0000;
    canvas.row(1)[1] = 0xffff0000;
    std::uint8_t y[4], u, v;
    exporting::convert_to_bt709(canvas, {y, &u, &v, 2, 1, 1});
    // Half red: V halfway between 128 and 240.
    EXPECT_EQ(v, 184);
    EXPECT_EQ(y[0], 63);
    EXPECT_EQ(y[1], 16);
}

} // namespace
