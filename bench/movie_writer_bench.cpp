// Whether the movie writer's encoder keeps up with the frame rate: 300 moving NV12 frames fed as
// fast as the writer takes them (never more than it can queue, so none is dropped), for the sizes
// and rates at which the writer picks each x264 preset, reported as frames encoded per second of
// wall time from creating the writer to the end of finish. The peer is the ffmpeg command line
// encoding as many frames of the same size with libx264, the same preset and the same bit rate,
// timed in the same run on the same cores (its own start-up and test pattern included).
//
//   build/bench/pellix-movie-writer-bench [--cores=N] [--frames=N]
//
// Both run on the first N cores this process may use (PELLIX_BENCH_CORES, default 2), the
// machine the presets were chosen for.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sched.h>

#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_encoder/writer/settings.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/synthetic_media.hpp"
#include "pellix_testing/writer_pacing.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace writer = pellix_encoder::writer;

// Distinct pictures painted before the clock starts, so that painting does not take the cores
// the encoder is measured on; the bar moves 8 pixels a frame through them.
constexpr int painted_frames = 32;
// Well under the writer's video queue, so a frame is never refused for want of a slot.
constexpr std::uint64_t frames_in_flight = 4;

struct Case {
    int width;
    int height;
    std::uint32_t fps;
};

constexpr Case cases[] = {{1280, 720, 30}, {1920, 1080, 30}, {1920, 1080, 60}};

const char* writer_preset(const Case& size)
{
    return pellix_encoder::writer::video_preset(size.width, size.height, size.fps);
}

struct Options {
    int cores = 2;
    int frames = 300;
};

std::optional<int> positive(std::string_view text)
{
    try {
        const int value = std::stoi(std::string(text));
        return value > 0 ? std::optional(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Options> parse_options(int argc, char** argv)
{
    Options options;
    if (const char* cores = std::getenv("PELLIX_BENCH_CORES")) {
        const auto value = positive(cores);
        if (!value)
            return std::nullopt;
        options.cores = *value;
    }
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool cores = argument.starts_with("--cores=");
        if (!cores && !argument.starts_with("--frames="))
            return std::nullopt;
        const auto value = positive(argument.substr(argument.find('=') + 1));
        if (!value)
            return std::nullopt;
        (cores ? options.cores : options.frames) = *value;
    }
    return options;
}

// Keeps this process, every thread it starts later and every program it runs on the first
// `cores` CPUs it may use now. Returns them, as taskset would print them.
std::optional<std::string> pin_to_cores(int cores)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < cores)
        return std::nullopt;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    std::string list;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        CPU_SET(cpu, &chosen);
        list += (taken++ == 0 ? "" : ",") + std::to_string(cpu);
    }
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0)
        return std::nullopt;
    return list;
}

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellix-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct WriterRun {
    double seconds = 0;
    std::uint64_t appended = 0;
    std::uint64_t dropped = 0;
};

std::optional<WriterRun> run_writer(const Case& size, int frame_count, const std::filesystem::path& folder)
{
    std::vector<std::unique_ptr<pellix_testing::SyntheticFrames>> painters;
    std::vector<pellix_sample> pictures;
    for (int index = 0; index < painted_frames; ++index) {
        painters.push_back(std::make_unique<pellix_testing::SyntheticFrames>(size.width, size.height, PELLIX_PIX_NV12));
        pictures.push_back(painters.back()->frame(index, pellix_testing::nanoseconds(0)));
    }
    const std::filesystem::path path = folder / "bench.mov";
    constexpr std::int64_t base = 1'000'000'000'000;
    const std::int64_t frame_ns = 1'000'000'000 / size.fps;

    const auto started = Clock::now();
    auto created = writer::MovieWriter::create(path,
        writer::VideoSettings{static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), size.fps},
        false, false);
    if (!created) {
        std::fprintf(stderr, "the writer was not created: %s\n", created.error().display().c_str());
        return std::nullopt;
    }
    writer::MovieWriter& movie = **created;
    if (auto begun = movie.start(base); !begun) {
        std::fprintf(stderr, "the writer did not start: %s\n", begun.error().display().c_str());
        return std::nullopt;
    }
    for (int index = 0; index < frame_count; ++index) {
        pellix_sample picture = pictures[static_cast<std::size_t>(index % painted_frames)];
        picture.pts = pellix_testing::nanoseconds(base + index * frame_ns);
        movie.append(writer::TrackKind::Screen, picture, 0);
        const auto given = static_cast<std::uint64_t>(index + 1);
        if (given > frames_in_flight)
            pellix_testing::wait_until_handled(movie, writer::TrackKind::Screen, given - frames_in_flight);
    }
    auto finished = movie.finish(base + frame_count * frame_ns);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!finished) {
        std::fprintf(stderr, "the writer did not finish: %s\n", finished.error().display().c_str());
        return std::nullopt;
    }
    const writer::TrackCounts counts = movie.counts(writer::TrackKind::Screen);
    return WriterRun{seconds, counts.appended, counts.dropped};
}

// The same encoder settings as the writer's: no B-frames, a keyframe every two seconds, the
// writer's bit rate with its peak and buffer limits.
std::optional<double> run_ffmpeg(const Case& size, int frame_count)
{
    const std::uint64_t rate = writer::video_bit_rate(
        static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), size.fps);
    const std::vector<std::string> arguments{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi",
        "-i",
        "testsrc2=size=" + std::to_string(size.width) + "x" + std::to_string(size.height) +
            ":rate=" + std::to_string(size.fps),
        "-frames:v", std::to_string(frame_count), "-c:v", "libx264", "-preset", writer_preset(size), "-b:v",
        std::to_string(rate), "-maxrate", std::to_string(rate * 3 / 2), "-bufsize", std::to_string(rate * 2), "-bf",
        "0", "-g", std::to_string(2 * size.fps), "-f", "null", "-"};
    const auto started = Clock::now();
    const pellix_testing::ProgramResult result = pellix_testing::run_program(arguments);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (result.exit_code != 0) {
        std::fprintf(stderr, "ffmpeg failed (%d): %s\n", result.exit_code, result.errors.c_str());
        return std::nullopt;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--cores=N] [--frames=N] (or PELLIX_BENCH_CORES=N)\n", argv[0]);
        return 2;
    }
    // Before any thread starts, so that the writer's and x264's threads inherit it.
    const auto cpus = pin_to_cores(options->cores);
    if (!cpus) {
        std::fprintf(stderr, "cannot run on %d cores: fewer are available to this process\n", options->cores);
        return 1;
    }
    TemporaryFolder folder;
    if (folder.path().empty()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    std::printf("%d NV12 frames per run, on CPUs %s; frames encoded per second of wall time\n", options->frames,
        cpus->c_str());
    std::printf("%-14s %-10s %8s %12s %8s %9s %12s\n", "size", "preset", "kbit/s", "MovieWriter", "dropped",
        "keeps up", "ffmpeg");
    for (const Case& size : cases) {
        const auto ours = run_writer(size, options->frames, folder.path());
        const auto peer = run_ffmpeg(size, options->frames);
        if (!ours || !peer)
            return 1;
        const double ours_fps = ours->appended / ours->seconds;
        const double peer_fps = options->frames / *peer;
        const std::string name =
            std::to_string(size.width) + "x" + std::to_string(size.height) + "@" + std::to_string(size.fps);
        const auto rate = writer::video_bit_rate(
            static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), size.fps);
        std::printf("%-14s %-10s %8llu %12.1f %8llu %9s %12.1f\n", name.c_str(), writer_preset(size),
            static_cast<unsigned long long>(rate / 1000), ours_fps, static_cast<unsigned long long>(ours->dropped),
            ours_fps >= size.fps ? "yes" : "no", peer_fps);
    }
    return 0;
}
