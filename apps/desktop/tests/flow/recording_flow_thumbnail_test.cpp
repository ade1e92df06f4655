// The thumbnail of a saved recording, made through the flow from the shared test X server: areas
// of every awkward width get one the size of their movie, and a thumbnail that cannot be written
// costs the thumbnail only, never the recording.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "flow/capture_steps.hpp"
#include "flow/recording_flow.hpp"
#include "flow/test_app.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_desktop_lib::flow {
namespace {

using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::events::AppEvent;
namespace app_event = pellix_core::events::app_event;
using testing::first_display_id;
using testing::running_bundle;
using testing::TestApp;
using testing::use_capture_fps;

constexpr auto recording_length = std::chrono::milliseconds(400);

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

PictureSize picture_size(const std::filesystem::path& file)
{
    const nlohmann::json probe = pellix_testing::ffprobe(file);
    if (probe.is_null() || probe["streams"].empty())
        return {};
    const auto& stream = probe["streams"][0];
    return {stream.value("width", 0), stream.value("height", 0)};
}

bool saved(const std::vector<AppEvent>& events)
{
    for (const AppEvent& event : events) {
        if (std::holds_alternative<app_event::RecordingSaved>(event))
            return true;
    }
    return false;
}

struct Outcome {
    bool saved = false;
    PictureSize thumbnail;
};

Outcome record_area(const RecordingRequest& request)
{
    TestApp test;
    use_capture_fps(test, 30);
    begin_recording(test.app, request);
    const auto [id, bundle] = running_bundle(test);
    if (bundle.empty())
        return {};
    std::this_thread::sleep_for(recording_length);
    finish_recording(test.app);
    return {saved(test.published()) && test.library->get(id).has_value(), picture_size(bundle / "thumbnail.jpg")};
}

RecordingRequest area_request(double width, double height)
{
    RecordingRequest request;
    request.source = CaptureSource::Area{first_display_id(), 10, 20, width, height};
    return request;
}

TEST(RecordingFlowThumbnail, AreasOfEveryWidthAreSavedWithAThumbnailOfTheirSize)
{
    pellix_testing::require_display();
    pellix_testing::ScopedEnvironment no_test_devices("PELLIX_TEST_DEVICES", std::nullopt);
    struct Case {
        double width;
        double height;
        PictureSize thumbnail; // the movie's size (even, at least 2) fitted within 640 × 640
    };
    const std::vector<Case> cases{
        // A multiple of 8 but not of 16, and the tiny ones: a whole vector's width past the row.
        {1, 200, {2, 200}},
        {2, 200, {2, 200}},
        {4, 200, {4, 200}},
        {8, 200, {8, 200}},
        {104, 200, {104, 200}},
        {120, 200, {120, 200}},
        {200, 200, {200, 200}},
        {360, 200, {360, 200}},
        {600, 200, {600, 200}},
        // Widths whose rounded-up row does not fit a packed row.
        {100, 200, {100, 200}},
        {102, 120, {102, 120}},
        // Odd and prime sizes, raised to even ones.
        {13, 31, {14, 32}},
        {97, 101, {98, 102}},
        {211, 7, {212, 8}},
        {333, 333, {334, 334}},
        // Scaled down to fit: the scaling path rather than a plain conversion.
        {641, 101, {640, 102}},
        {1000, 30, {640, 19}},
    };
    // Each recording has an application of its own, so they run side by side.
    std::vector<Outcome> outcomes(cases.size());
    {
        std::vector<std::jthread> recordings;
        for (std::size_t index = 0; index < cases.size(); ++index) {
            recordings.emplace_back(
                [&outcomes, index, request = area_request(cases[index].width, cases[index].height)] {
                    outcomes[index] = record_area(request);
                });
        }
    }
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(::testing::Message() << c.width << " × " << c.height);
        EXPECT_TRUE(outcomes[index].saved);
        EXPECT_EQ(outcomes[index].thumbnail, c.thumbnail);
    }
}

TEST(RecordingFlowThumbnail, ThumbnailThatCannotBeWrittenLeavesTheRecordingSaved)
{
    pellix_testing::require_display();
    pellix_testing::ScopedEnvironment no_test_devices("PELLIX_TEST_DEVICES", std::nullopt);
    TestApp test;
    use_capture_fps(test, 30);
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink installed(sink);

    begin_recording(test.app, area_request(200, 200));
    const auto [id, bundle] = running_bundle(test);
    ASSERT_FALSE(bundle.empty());
    // A folder where the picture should go: nothing can be renamed over it.
    std::filesystem::create_directory(bundle / "thumbnail.jpg");
    std::this_thread::sleep_for(recording_length);
    finish_recording(test.app);

    EXPECT_TRUE(saved(test.published()));
    auto row = test.library->get(id);
    ASSERT_TRUE(row) << row.error().display();
    EXPECT_TRUE(std::filesystem::is_directory(bundle / "thumbnail.jpg"));
    EXPECT_GT(std::filesystem::file_size(bundle / "recording.mov"), 0u);
    EXPECT_TRUE(std::filesystem::exists(bundle / "project.json"));
    EXPECT_FALSE(std::filesystem::exists(bundle / "recording.inprogress.json"));
    std::vector<std::string> warnings;
    for (const auto& record : sink->records()) {
        if (record.level == pellix_core::log::Level::Warn)
            warnings.push_back(record.message);
    }
    EXPECT_EQ(warnings, std::vector<std::string>{"could not write thumbnail"});
}

} // namespace
} // namespace pellix_desktop_lib::flow
