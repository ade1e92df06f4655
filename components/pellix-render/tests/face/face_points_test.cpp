// The face cache and "face-track.json" with a fake media module that counts its calls.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../service/service_fixture.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_render/face/face_points.hpp"
#include "pellix_render/service/render_service.hpp"

namespace pellix_render::face {
namespace {

using pellix_testing::file_content;
using pellix_testing::write_content;
using service::RenderService;

// The reply to give and the paths asked for. The mutex guards both, so the fake also works when
// the service calls it from another thread.
struct FakeTracker {
    std::mutex mutex;
    std::optional<std::string> reply;
    std::vector<std::string> paths;
};

// The bridge takes plain function pointers, which cannot carry state, so it sits in one static
// object. That object outlives the single test, which is why SetUp resets it.
FakeTracker& fake()
{
    static FakeTracker state;
    return state;
}

// Notes the path before looking at the reply, so a failing call is counted too. The returned text
// is allocated by strdup and has to be released with free, which is what fake_free, handed over in
// the same BridgeApi, does.
char* fake_face_track(const char* path)
{
    FakeTracker& state = fake();
    const std::lock_guard lock(state.mutex);
    state.paths.emplace_back(path);
    if (!state.reply)
        return nullptr;
    return ::strdup(state.reply->c_str());
}

void fake_free(char* text)
{
    std::free(text);
}

std::size_t tracker_calls()
{
    const std::lock_guard lock(fake().mutex);
    return fake().paths.size();
}

// The tracker answers in time order; the file keeps that order and the size.
constexpr const char* tracked_reply =
    R"({"samples":[{"t":0,"x":0.25,"y":0.5,"size":0.55},{"t":200,"x":0.3,"y":0.5,"size":0.5}]})";
// The times are written as floating-point numbers, so 0 and 200 come back as 0.0 and 200.0. The
// size stays in the file although the points in memory do not have it.
constexpr const char* tracked_file =
    R"([{"t":0.0,"x":0.25,"y":0.5,"size":0.55},{"t":200.0,"x":0.3,"y":0.5,"size":0.5}])";
const FacePoints tracked_points{{0, 0.25, 0.5}, {200, 0.3, 0.5}};

class FacePointsTest : public service::testing::ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        write_content(camera_movie(), "the camera movie");
        // Has to come before the lock below: set_reply takes the same mutex, and a std::mutex must
        // not be locked twice by one thread.
        set_reply(tracked_reply);
        const std::lock_guard lock(fake().mutex);
        fake().paths.clear();
    }

    static void set_reply(std::optional<std::string> reply)
    {
        const std::lock_guard lock(fake().mutex);
        fake().reply = std::move(reply);
    }

    // Works on the same library and bundle but starts with empty caches, so a second service
    // stands for a restart of the program. Only the two functions these tests need are supplied.
    std::shared_ptr<RenderService> new_service()
    {
        return RenderService::create(
            m_library, pellix_macos_bridge::ffi::BridgeApi{.string_free = &fake_free, .face_track = &fake_face_track});
    }

    std::filesystem::path camera_movie() const { return m_bundle / "webcam.mov"; }
    std::filesystem::path track_file() const { return m_bundle / "face-track.json"; }
};

TEST_F(FacePointsTest, TracksOnceWritesTheFileAndSharesThePoints)
{
    const auto service = new_service();
    const auto first = service->face_points(m_id);
    ASSERT_TRUE(first.has_value()) << first.error().display();
    ASSERT_TRUE(first->has_value());
    // Three layers come off here: the result, the optional that is empty without a camera movie,
    // and the shared pointer to the points.
    EXPECT_EQ(***first, tracked_points);
    EXPECT_EQ(fake().paths, (std::vector<std::string>{camera_movie().string()}));
    EXPECT_EQ(file_content(track_file()), tracked_file);

    // A hit touches neither the module nor the file: with the file gone it still answers.
    std::filesystem::remove(track_file());
    const auto second = service->face_points(m_id);
    ASSERT_TRUE(second.has_value() && second->has_value());
    // Compares addresses, not contents: the second caller must get the very same points, not an
    // equal copy.
    EXPECT_EQ(second->value().get(), first->value().get());
    EXPECT_FALSE(std::filesystem::exists(track_file()));

    // After a restart the file is read and the module is not asked.
    write_content(track_file(), tracked_file);
    const auto restarted = new_service()->face_points(m_id);
    ASSERT_TRUE(restarted.has_value() && restarted->has_value());
    EXPECT_EQ(***restarted, tracked_points);
    // One call for all three requests, and that was the first.
    EXPECT_EQ(tracker_calls(), 1u);
}

TEST_F(FacePointsTest, ReadsTheFileSortedByTimeWithoutTheModule)
{
    struct Case {
        std::string name;
        std::string file;
        FacePoints points;
    };
    const Case cases[] = {
        {"objects and triples", R"([{"t":200,"x":0.5,"y":0.4,"size":0.2},[0,0.45,0.4]])",
            {{0, 0.45, 0.4}, {200, 0.5, 0.4}}},
        // Equal times keep the file's order; -0 comes before +0 in the total order of floats.
        {"equal times", "[[5,0.1,0],[0,0.2,0],[5,0.3,0],[-0.0,0.4,0]]",
            {{-0.0, 0.4, 0}, {0, 0.2, 0}, {5, 0.1, 0}, {5, 0.3, 0}}},
        // What a movie without faces tracked: a real result, kept.
        {"no faces", "[]", {}},
    };
    // Without a reply a call to the tracker could not produce the expected points, so they must
    // come from the file.
    set_reply(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_content(track_file(), c.file);
        const auto points = new_service()->face_points(m_id);
        ASSERT_TRUE(points.has_value() && points->has_value());
        EXPECT_EQ(***points, c.points);
        // == takes -0 for +0, so the sign tells them apart.
        for (std::size_t index = 0; index < c.points.size(); ++index)
            EXPECT_EQ(std::signbit((***points)[index].t), std::signbit(c.points[index].t)) << index;
        // The points are sorted in memory; the file keeps its own order and text.
        EXPECT_EQ(file_content(track_file()), c.file);
    }
    EXPECT_EQ(tracker_calls(), 0u);
}

TEST_F(FacePointsTest, WithoutACameraMovieThereAreNoneAndTheNextCallLooksAgain)
{
    std::filesystem::remove(camera_movie());
    const auto service = new_service();
    const auto none = service->face_points(m_id);
    ASSERT_TRUE(none.has_value()) << none.error().display();
    // The result is a success with an empty optional: a missing camera movie is not an error.
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(tracker_calls(), 0u);
    EXPECT_FALSE(std::filesystem::exists(track_file()));

    write_content(camera_movie(), "the camera movie");
    // The same service is asked again, so this shows that the empty answer was not cached.
    const auto found = service->face_points(m_id);
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ(***found, tracked_points);
    EXPECT_EQ(tracker_calls(), 1u);
}

TEST_F(FacePointsTest, AFailedTrackingGivesNoPointsWritesNothingAndIsRetried)
{
    struct Case {
        std::string name;
        std::optional<std::string> reply;
    };
    // The replies fail at different stages: there is no text at all, the text reports an error, or
    // the samples lack a value.
    const Case cases[] = {
        {"no reply", std::nullopt},
        {"error reply", R"({"error":"could not open the movie: Permission denied"})"},
        {"a sample without y", R"({"samples":[{"t":0,"x":0.5,"size":0.1}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_reply(c.reply);
        const auto before = tracker_calls();
        const auto capture = std::make_shared<pellix_core::log::CaptureSink>();
        const auto service = new_service();
        {
            // Limits the capture to the failing call; the retry below runs after the sink's scope
            // has ended.
            const pellix_core::log::ScopedSink sink(capture);
            const auto points = service->face_points(m_id);
            ASSERT_TRUE(points.has_value() && points->has_value());
            // A failed tracking gives an empty list inside a filled optional, which tells it apart
            // from a recording without a camera movie.
            EXPECT_TRUE((**points)->empty());
        }
        EXPECT_FALSE(std::filesystem::exists(track_file()));
        const auto records = capture->records();
        const auto warning = std::ranges::find_if(
            records, [](const auto& record) { return record.message == "could not track faces"; });
        ASSERT_NE(warning, records.end());
        EXPECT_EQ(warning->level, pellix_core::log::Level::Warn);
        EXPECT_EQ(warning->field("id"), m_id.to_string());

        set_reply(tracked_reply);
        // Uses the same service as the failure, which shows that the empty list was not kept in
        // the cache.
        const auto retried = service->face_points(m_id);
        ASSERT_TRUE(retried.has_value() && retried->has_value());
        EXPECT_EQ(***retried, tracked_points);
        // One failed call and one retry. The count is taken relative to the start of the case,
        // because the fake goes on counting across cases.
        EXPECT_EQ(tracker_calls(), before + 2);
        // Otherwise the next case would read this file and not reach the tracker at all.
        std::filesystem::remove(track_file());
    }
}

TEST_F(FacePointsTest, AFileThatDoesNotReadIsTrackedAgainAndReplaced)
{
    // A sample without y, a value that is not an array, a text cut off in the middle and an empty
    // file.
    for (const std::string broken : {R"([{"t":0,"x":0.5}])", "null", R"([{"t":0,"x":0.5,"y":0.)", ""}) {
        SCOPED_TRACE(broken);
        write_content(track_file(), broken);
        // A new service for each text, since points cached by the round before would hide the
        // broken file.
        const auto points = new_service()->face_points(m_id);
        ASSERT_TRUE(points.has_value() && points->has_value());
        EXPECT_EQ(***points, tracked_points);
        EXPECT_EQ(file_content(track_file()), tracked_file);
    }
    // One tracking for each of the four broken texts.
    EXPECT_EQ(tracker_calls(), 4u);
}

TEST_F(FacePointsTest, AnUnknownRecordingIsTheLibrarysErrorAndCachesNothing)
{
    const auto unknown = service::RecordingId::generate().value();
    const auto service = new_service();
    const auto points = service->face_points(unknown);
    ASSERT_FALSE(points.has_value());
    EXPECT_EQ(points.error().kind(), pellix_core::ErrorKind::NotFound);
    // The lookup of the recording fails first, so the tracker is not asked.
    EXPECT_EQ(tracker_calls(), 0u);
}

} // namespace
} // namespace pellix_render::face
