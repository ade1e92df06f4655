// The motion between the frames of a whole plan, written out for the preview's own sampler: the
// web interface's tests read the same table and must give every number bit for bit, so that the
// preview moves exactly as the export does.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/number_format.hpp"
#include "pellix_render/motion/sample_at.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_render::motion {
namespace {

namespace editor = pellix_core::domain::editor;

// JSON has no NaN or infinities: those times are written as the names JavaScript's Number() reads.
std::string time_text(double t)
{
    if (std::isnan(t))
        return "\"NaN\"";
    if (std::isinf(t))
        return t > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    std::array<char, pellix_core::json::max_float_text> text{};
    return {text.data(), pellix_core::json::format_float(t, text.data())};
}

// The frames' own times, a hair either side of them, their midpoints and a hair either side of
// those; the odd inputs; then times drawn by a fixed generator (its raw 64-bit numbers are the
// same on every standard library) over the whole plan and a little beyond both ends.
std::vector<double> asked_times(const editor::PreviewPlan& plan, std::size_t count)
{
    const double interval = plan.interval_ms;
    const double end = interval * static_cast<double>(plan.frames.size());
    std::vector<double> times{-5, std::nan(""), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::infinity(), 16.5, 16.499999999999996, -0.0, end, end + 0.5, end + 10'000, 1e300};
    for (std::size_t i = 0; i <= plan.frames.size() && times.size() < count / 2; ++i) {
        const double at = interval * static_cast<double>(i);
        for (const double t : {at, std::nextafter(at, -1e9), std::nextafter(at, 1e9), at + interval / 2,
                 std::nextafter(at + interval / 2, -1e9)})
            times.push_back(t);
    }
    std::mt19937_64 numbers(20'261'217);
    while (times.size() < count) {
        const double unit = static_cast<double>(numbers() >> 11) * 0x1p-53;
        times.push_back(-100 + unit * (end + 600));
    }
    return times;
}

TEST(SampleAtTable, TheWholeGoldenPlanAtTwoThousandTimesIsTheCommittedTable)
{
    const auto plan = pellix_core::json::from_text<editor::PreviewPlan>(
        pellix_testing::file_content("tests/data/motion_plan.json"));
    ASSERT_TRUE(plan.has_value()) << plan.error().display();
    ASSERT_GT(plan->frames.size(), 100u);

    const std::vector<double> times = asked_times(*plan, 2000);
    ASSERT_EQ(times.size(), 2000u);
    std::string table = "{\"plan\":\"motion_plan.json\",\"cases\":[\n";
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto sample = pellix_core::json::to_text(sample_at(*plan, times[i]));
        ASSERT_TRUE(sample.has_value());
        table += "{\"at\":" + time_text(times[i]) + ",\"sample\":" + *sample + "}" + (i + 1 < times.size() ? ",\n" : "\n");
    }
    table += "]}\n";

    const std::filesystem::path golden = "tests/data/motion_samples.json";
    if (std::getenv("PELLIX_WRITE_GOLDEN") != nullptr)
        std::ofstream(golden, std::ios::binary) << table;
    EXPECT_EQ(table, pellix_testing::file_content(golden));
}

} // namespace
} // namespace pellix_render::motion
