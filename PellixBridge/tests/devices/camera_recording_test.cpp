// The synthetic sources recorded through the real movie writer, as a recording's camera and
// device branches do: what comes out must be a movie other programs read to the end.

#include "PellixBridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

using pellix_core::domain::capture::AudioTracks;
using namespace std::chrono_literals;
using pellix_core::domain::TrackKind;
using pellix_encoder::writer::MovieWriter;
using pellix_encoder::writer::VideoSettings;

// Feeds one capture's samples into a writer the way the pipeline does: the first picture starts
// the movie, and everything is appended on the capture's thread.
class WriterFeed {
public:
    // Keeps only a reference, so the writer must outlive the feed and any callback still running.
    explicit WriterFeed(MovieWriter& writer)
        : m_writer(writer)
    {
    }

    // A static function because the capture interface takes a plain function pointer; the context
    // is the feed that was given to pellix_capture_start.
    static void callback(std::int32_t kind, const void* sample, void* context)
    {
        static_cast<WriterFeed*>(context)->take(kind, *static_cast<const pellix_sample*>(sample));
    }

    std::optional<std::int64_t> start_ns() const
    {
        std::lock_guard lock(m_mutex);
        return m_start_ns;
    }
    std::int64_t last_ns() const
    {
        std::lock_guard lock(m_mutex);
        return m_last_ns;
    }
    bool started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    // Samples that arrive before the first picture are dropped, since the movie has no start time
    // to place them against. The first picture sets that time and is then appended like any other.
    void take(std::int32_t kind, const pellix_sample& sample)
    {
        std::lock_guard lock(m_mutex);
        if (!m_start_ns) {
            if (kind != 0)
                return;
            // The time is stored even when the writer fails to start, so starting is tried only
            // once and m_started stays false for the test to notice.
            m_start_ns = sample.pts.value;
            m_started = m_writer.start(*m_start_ns).has_value();
        }
        m_writer.append(kind == 0 ? TrackKind::Screen : TrackKind::SystemAudio, sample, 0);
        // Tracks the latest end, not the latest arrival, because pictures and sound interleave. If
        // a picture ends at 1033 ms and the next sound at 1020 ms, the value stays at 1033, so
        // finishing there does not cut off the picture.
        m_last_ns = std::max(m_last_ns, sample.pts.value + sample.duration.value);
    }

    MovieWriter& m_writer;
    // Guards the three fields below, which the capture's thread writes and the test's thread
    // reads; mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::optional<std::int64_t> m_start_ns;
    std::int64_t m_last_ns = 0;
    bool m_started = false;
};

TEST(DeviceRecording, SyntheticSourcesRecordPlayableMovies)
{
    struct Case {
        const char* name;
        const char* request;
        VideoSettings video;
        bool tone;
    };
    const Case cases[] = {
        {"the camera", R"({"deviceId":"pellix-test-camera","deviceAudio":false,"microphone":false})",
            {.width = 1280, .height = 720, .fps = 30}, false},
        // The writer takes the device's odd width at the even size a recording gives it.
        {"the device with its tone", R"({"deviceId":"pellix-test-device","deviceAudio":true,"microphone":false})",
            {.width = 1178, .height = 2556, .fps = 30}, true},
    };
    pellix_testing::ScopedEnvironment devices("PELLIX_TEST_DEVICES", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pellix_testing::ScratchFolder scratch;
        const auto path = scratch / "webcam.mov";
        // The sound track is asked for only when the source delivers a tone, so the stream count
        // checked later follows from the case.
        auto created = MovieWriter::create(path, c.video, AudioTracks{.system_audio = c.tone});
        ASSERT_TRUE(created) << created.error().display();
        WriterFeed feed(**created);

        nlohmann::json reply;
        {
            char* text = pellix_capture_start(c.request, &WriterFeed::callback, &feed);
            ASSERT_NE(text, nullptr);
            // Parsing without exceptions turns malformed text into a discarded value, which
            // contains no handle, so the assertion below fails instead of the test ending in an
            // exception. The parsed value does not refer to the text, which can be freed at once.
            reply = nlohmann::json::parse(text, nullptr, false);
            pellix_string_free(text);
        }
        ASSERT_TRUE(reply.contains("handle")) << reply.dump();
        std::this_thread::sleep_for(1500ms);
        // Stopping comes before finishing, so that the end time is read after the capture has been
        // told to end.
        pellix_capture_stop(reply["handle"].get<std::intptr_t>());

        ASSERT_TRUE(feed.started());
        const auto finished = (*created)->finish(feed.last_ns());
        ASSERT_TRUE(finished) << finished.error().display();
        EXPECT_TRUE(finished->screen);
        EXPECT_EQ(finished->system_audio, c.tone);

        const nlohmann::json report = pellix_testing::ffprobe(path);
        ASSERT_TRUE(report.is_object());
        // One video stream, plus one for sound when the case has a tone.
        ASSERT_EQ(report["streams"].size(), c.tone ? 2u : 1u) << report.dump();
        EXPECT_EQ(report["streams"][0]["width"], c.video.width);
        EXPECT_EQ(report["streams"][0]["height"], c.video.height);
        // ffprobe reports the duration as text. The margin allows for the time a source needs to
        // start and for the length of the last sample.
        EXPECT_NEAR(std::stod(report["format"]["duration"].get<std::string>()), 1.5, 0.3);
        // Decodes the whole movie and discards the result. At this log level only errors are
        // printed, so an empty error output means that ffmpeg reached the end without complaint.
        const auto decoded
            = pellix_testing::run_program({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "null", "-"});
        EXPECT_EQ(decoded.exit_code, 0);
        EXPECT_EQ(decoded.errors, "");
    }
}

} // namespace
