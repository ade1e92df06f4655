// Audio times from a capture source are not exact: they jitter, buffers go missing and a clock
// may step back. The track's time is counted in samples and only resynchronised when the sample
// times drift too far, so none of this can break the movie.

#include <cmath>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/synthetic_media.hpp"
#include "pellix_testing/writer_pacing.hpp"

namespace pellix_encoder::writer {
namespace {

using pellix_core::domain::capture::AudioTracks;
using pellix_testing::nanoseconds;

constexpr int chunk_frames = 2048; // larger than an AAC frame
constexpr std::int64_t chunk_ns = 1'000'000'000LL * chunk_frames / 48'000;
constexpr int chunk_count = 40;

double rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t index = from; index < to; ++index)
        sum += static_cast<double>(samples[index]) * samples[index];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(AudioTimeline, KeepsTheTrackInStepWithTheSampleTimes)
{
    struct Case {
        std::string_view name;
        std::int64_t (*time_of)(int chunk); // none below 0: the chunk is not delivered
        std::size_t expected_samples;
        int silent_chunk; // a chunk whose place must be silence, or -1
    };
    const Case cases[] = {
        {"jitter within 20 ms is ignored",
            [](int chunk) -> std::int64_t { return chunk * chunk_ns + (chunk % 2 == 0 ? 8 : -8) * 1'000'000LL; },
            chunk_count* chunk_frames, -1},
        {"one stray time is ignored",
            [](int chunk) -> std::int64_t { return chunk * chunk_ns - (chunk == 20 ? 30'000'000LL : 0); },
            chunk_count* chunk_frames, -1},
        // followed from the second buffer after them: the first one fills the gap's start
        {"missing buffers become silence",
            [](int chunk) -> std::int64_t { return chunk >= 10 && chunk < 13 ? -1 : chunk * chunk_ns; },
            chunk_count* chunk_frames, 12},
        // a clock that steps back 30 ms: that much of what overlaps is left out
        {"an overlap is cut",
            [](int chunk) -> std::int64_t { return chunk * chunk_ns - (chunk >= 20 ? 30'000'000LL : 0); },
            chunk_count* chunk_frames - 1440, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pellix_testing::ScratchFolder folder;
        const auto path = folder / "audio.mov";
        auto writer = MovieWriter::create(path, std::nullopt, AudioTracks{.system_audio = true});
        ASSERT_TRUE(writer);
        pellix_testing::SineSource tone(440.0, 48'000, 2, PELLIX_SAMPLE_F32, 0.5);
        ASSERT_TRUE((*writer)->start(0));
        std::uint64_t delivered = 0;
        for (int chunk = 0; chunk < chunk_count; ++chunk) {
            const std::int64_t time = c.time_of(chunk);
            if (time < 0)
                continue;
            (*writer)->append(TrackKind::SystemAudio, tone.next(chunk_frames, nanoseconds(time)), 0);
            pellix_testing::wait_until_handled(**writer, TrackKind::SystemAudio, ++delivered);
        }
        ASSERT_TRUE((*writer)->finish(chunk_count * chunk_ns));
        EXPECT_EQ((*writer)->counts(TrackKind::SystemAudio).dropped, 0U);

        const std::vector<float> samples = pellix_testing::decode_audio(path, 0);
        EXPECT_NEAR(static_cast<double>(samples.size()), static_cast<double>(c.expected_samples), 1024);
        ASSERT_GT(samples.size(), static_cast<std::size_t>(chunk_count - 2) * chunk_frames);
        // The tone (RMS 0.35) everywhere except in the silent place.
        for (int chunk = 1; chunk < chunk_count - 1; ++chunk) {
            const auto from = static_cast<std::size_t>(chunk) * chunk_frames + 256;
            const double level = rms(samples, from, from + chunk_frames - 512);
            if (chunk == c.silent_chunk) {
                EXPECT_LT(level, 0.01) << "chunk " << chunk;
            } else if (c.silent_chunk < 0 || std::abs(chunk - c.silent_chunk) > 1) {
                EXPECT_NEAR(level, 0.35, 0.03) << "chunk " << chunk;
            }
        }
    }
}

} // namespace
} // namespace pellix_encoder::writer
