// A recording process for the tests that need one of their own:
//   writer_child record <path>          writes 640×480 at 30 fps with a tone in real time until it
//                                       is killed; prints "writing" once the movie has started
//   writer_child limit <path> <bytes>   the same, ten times faster than real time, with the file
//                                       size limited to <bytes>, until writing fails; then
//                                       finishes and prints what it was told

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include <sys/resource.h>

#include "pellix_core/time/host_clock.hpp"
#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_testing/synthetic_media.hpp"

namespace {

using pellix_core::domain::capture::AudioTracks;
using pellix_core::time::host_time_ns;
using pellix_testing::nanoseconds;
using pellix_encoder::writer::MovieWriter;
using pellix_encoder::writer::TrackKind;

std::atomic<bool> g_failed{false};
std::string g_failure; // written before g_failed is set

bool limit_file_size(const char* bytes)
{
    // A write past the limit then fails with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = std::strtoull(bytes, nullptr, 10);
    const rlimit size{limit, limit};
    return ::setrlimit(RLIMIT_FSIZE, &size) == 0;
}

int record(const char* path, bool until_failure)
{
    auto created = MovieWriter::create(
        path, pellix_encoder::writer::VideoSettings{640, 480, 30}, AudioTracks{.system_audio = true},
        [](const std::string& message) {
            g_failure = message;
            g_failed.store(true);
        });
    if (!created) {
        std::printf("create: %s\n", created.error().display().c_str());
        return 1;
    }
    MovieWriter& writer = **created;
    pellix_testing::SyntheticFrames frames(640, 480, PELLIX_PIX_NV12);
    pellix_testing::SineSource tone(440.0, 48'000, 2, PELLIX_SAMPLE_F32, 0.5);
    const std::int64_t start = host_time_ns();
    if (auto started = writer.start(start); !started) {
        std::printf("start: %s\n", started.error().display().c_str());
        return 1;
    }
    std::printf("writing\n");
    std::fflush(stdout);

    constexpr std::int64_t step = 10'000'000;
    constexpr std::int64_t frame_ns = 1'000'000'000 / 30;
    std::int64_t next_frame = start;
    int index = 0;
    const std::int64_t pace = until_failure ? 10 : 1;
    for (std::int64_t time = start; !(until_failure && g_failed.load()); time += step) {
        const std::int64_t due = start + (time - start) / pace;
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
        writer.append(TrackKind::SystemAudio, tone.next(480, nanoseconds(time)), 0);
        for (; next_frame <= time; next_frame += frame_ns)
            writer.append(TrackKind::Screen, frames.frame(index++, nanoseconds(next_frame)), 0);
    }
    // Taken after the failure: nothing is counted any more. What was queued before it is counted
    // as dropped as the encoder thread empties the queue, so that goes first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto before = writer.counts(TrackKind::Screen);
    writer.append(TrackKind::Screen, frames.frame(index, nanoseconds(next_frame)), 0);
    const bool ignored = writer.counts(TrackKind::Screen) == before;
    const auto finished = writer.finish(host_time_ns());
    std::printf("failure: %s\n", g_failure.c_str());
    std::printf("finish: %s\n", finished ? "ok" : finished.error().display().c_str());
    std::printf("ignored after failure: %s\n", ignored ? "yes" : "no");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "record" && argc == 3)
        return record(argv[2], false);
    if (mode == "limit" && argc == 4 && limit_file_size(argv[3]))
        return record(argv[2], true);
    std::fprintf(stderr, "usage: writer_child record <path> | limit <path> <bytes>\n");
    return 2;
}
