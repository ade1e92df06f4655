// Whether the movie writer's encoder keeps up with the frame rate, and what it costs: 600 moving
// frames fed as fast as the writer takes them (never more than it can queue, so none is dropped),
// NV12 at the sizes and rates at which the writer picks each x264 preset, and BGRX at 1080p30 as
// the X11 screen stream hands it over, so that the writer's own BGRA to 4:2:0 conversion is paid.
// Each is reported as frames encoded per second of wall time from creating the writer to the end
// of finish, and as CPU seconds per frame: the process's user and system time over that run;
// both the median of three runs.
//
// The peer, in the same run on the same cores: the ffmpeg command line fed the same raw frames
// through a pipe, encoding them with libx264, the same preset, bit rate, rate limits, keyframe
// interval and fragmented QuickTime output, to a file as well. Its CPU time is its own (wait4),
// start-up included; what writing the pipe costs this process is not counted for it.
//
//   build/bench/pellix-movie-writer-bench [--cores=N] [--frames=N]
//
// Both run on the first N cores this process may use (PELLIX_BENCH_CORES, default 2, the machine
// the presets were chosen for); 0 leaves them on every core this process may use.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_encoder/writer/settings.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/synthetic_media.hpp"
#include "pellix_testing/writer_pacing.hpp"

extern char** environ;

namespace {

using pellix_core::domain::capture::AudioTracks;
using Clock = std::chrono::steady_clock;
namespace writer = pellix_encoder::writer;

// Distinct pictures painted before the clock starts, so that painting does not take the cores
// the encoder is measured on; the bar moves 8 pixels a frame through them.
constexpr int painted_frames = 32;
// Rounds per case, ours and the peer's taking turns so that a change in the machine's load
// falls on both; each figure is the median of its rounds.
constexpr int rounds = 3;
// Well under the writer's video queue, so a frame is never refused for want of a slot.
constexpr std::uint64_t frames_in_flight = 4;
// The most an unprivileged process may ask for by default; a 1080p BGRX frame then crosses the
// pipe in 8 reads instead of 127, which would otherwise be counted against the peer.
constexpr int pipe_bytes = 1 << 20;

struct Case {
    int pixel_format;
    int width;
    int height;
    std::uint32_t fps;
};

constexpr Case cases[] = {
    {PELLIX_PIX_NV12, 1280, 720, 30},
    {PELLIX_PIX_NV12, 1920, 1080, 30},
    {PELLIX_PIX_NV12, 1920, 1080, 60},
    {PELLIX_PIX_BGRA, 1920, 1080, 30},
};

const char* format_name(const Case& size)
{
    return size.pixel_format == PELLIX_PIX_BGRA ? "BGRX" : "NV12";
}

// The same bytes under ffmpeg's name: the screen's fourth byte is padding, not alpha.
const char* ffmpeg_format(const Case& size)
{
    return size.pixel_format == PELLIX_PIX_BGRA ? "bgr0" : "nv12";
}

const char* writer_preset(const Case& size)
{
    return writer::video_preset(
        static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), size.fps);
}

std::uint64_t writer_bit_rate(const Case& size)
{
    return writer::video_bit_rate(
        static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), size.fps);
}

struct Options {
    int cores = 2;
    int frames = 600;
};

std::optional<int> at_least(std::string_view text, int minimum)
{
    try {
        const int value = std::stoi(std::string(text));
        return value >= minimum ? std::optional(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Options> parse_options(int argc, char** argv)
{
    Options options;
    if (const char* cores = std::getenv("PELLIX_BENCH_CORES")) {
        const auto value = at_least(cores, 0);
        if (!value)
            return std::nullopt;
        options.cores = *value;
    }
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool cores = argument.starts_with("--cores=");
        if (!cores && !argument.starts_with("--frames="))
            return std::nullopt;
        const auto value = at_least(argument.substr(argument.find('=') + 1), cores ? 0 : 1);
        if (!value)
            return std::nullopt;
        (cores ? options.cores : options.frames) = *value;
    }
    return options;
}

// Keeps this process, every thread it starts later and every program it runs on the first
// `cores` CPUs it may use now, or on all of them for 0. Returns them, as taskset would print them.
std::optional<std::string> pin_to_cores(int cores)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < cores)
        return std::nullopt;
    const int wanted = cores == 0 ? CPU_COUNT(&allowed) : cores;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    std::string list;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        CPU_SET(cpu, &chosen);
        list += (taken++ == 0 ? "" : ",") + std::to_string(cpu);
    }
    if (cores != 0 && sched_setaffinity(0, sizeof chosen, &chosen) != 0)
        return std::nullopt;
    return list;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The painted pictures, with the byte runs that make up each one as raw video.
class Pictures {
public:
    explicit Pictures(const Case& size)
    {
        for (int index = 0; index < painted_frames; ++index) {
            m_painters.push_back(
                std::make_unique<pellix_testing::SyntheticFrames>(size.width, size.height, size.pixel_format));
            m_samples.push_back(m_painters.back()->frame(index, pellix_testing::nanoseconds(0)));
        }
        // The painter lays rows end to end at these even sizes, so each plane is one run.
        const auto pixels = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
        if (size.pixel_format == PELLIX_PIX_BGRA)
            m_plane_bytes = {pixels * 4};
        else
            m_plane_bytes = {pixels, pixels / 2};
    }

    const pellix_sample& sample(int index) const { return m_samples[static_cast<std::size_t>(index % painted_frames)]; }

    std::vector<std::span<const std::uint8_t>> raw(int index) const
    {
        const pellix_sample& picture = sample(index);
        std::vector<std::span<const std::uint8_t>> runs;
        for (std::size_t plane = 0; plane < m_plane_bytes.size(); ++plane)
            runs.emplace_back(picture.planes[plane], m_plane_bytes[plane]);
        return runs;
    }

private:
    std::vector<std::unique_ptr<pellix_testing::SyntheticFrames>> m_painters;
    std::vector<pellix_sample> m_samples;
    std::vector<std::size_t> m_plane_bytes;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double process_cpu_seconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double seconds_of(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

struct Run {
    double seconds = 0;
    double cpu_seconds = 0;
    std::uint64_t appended = 0;
    std::uint64_t dropped = 0;
};

// What each round of one side measured.
struct Figures {
    std::vector<double> fps;
    std::vector<double> cpu_per_frame;
    std::uint64_t dropped = 0;

    void add(const Run& run, int frame_count)
    {
        fps.push_back(static_cast<double>(run.appended) / run.seconds);
        cpu_per_frame.push_back(run.cpu_seconds / frame_count);
        dropped += run.dropped;
    }
};

std::optional<Run> run_writer(
    const Case& size, const Pictures& pictures, int frame_count, const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / "writer.mov";
    constexpr std::int64_t base = 1'000'000'000'000;
    const std::int64_t frame_ns = 1'000'000'000 / size.fps;

    const double cpu_before = process_cpu_seconds();
    const auto started = Clock::now();
    auto created = writer::MovieWriter::create(path,
        writer::VideoSettings{
            static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height), size.fps}, AudioTracks{});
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
        pellix_sample picture = pictures.sample(index);
        picture.pts = pellix_testing::nanoseconds(base + index * frame_ns);
        movie.append(writer::TrackKind::Screen, picture, 0);
        const auto given = static_cast<std::uint64_t>(index + 1);
        if (given > frames_in_flight)
            pellix_testing::wait_until_handled(movie, writer::TrackKind::Screen, given - frames_in_flight);
    }
    auto finished = movie.finish(base + frame_count * frame_ns);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu_seconds = process_cpu_seconds() - cpu_before;
    if (!finished) {
        std::fprintf(stderr, "the writer did not finish: %s\n", finished.error().display().c_str());
        return std::nullopt;
    }
    const writer::TrackCounts counts = movie.counts(writer::TrackKind::Screen);
    return Run{seconds, cpu_seconds, counts.appended, counts.dropped};
}

// The writer's encoder settings on the command line: 4:2:0 (ffmpeg would pick 4:4:4 for RGB
// input), no B-frames, a keyframe every half second, the writer's bit rate with its peak and
// buffer limits, and its half-second fragments.
std::vector<std::string> ffmpeg_arguments(const Case& size, const std::filesystem::path& output)
{
    const std::uint64_t rate = writer_bit_rate(size);
    return {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", ffmpeg_format(size), "-s",
        std::to_string(size.width) + "x" + std::to_string(size.height), "-r", std::to_string(size.fps), "-i", "-",
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", writer_preset(size), "-b:v", std::to_string(rate),
        "-maxrate", std::to_string(rate * 3 / 2), "-bufsize", std::to_string(rate * 2), "-bf", "0", "-g",
        std::to_string(std::max<std::uint64_t>(size.fps / 2, 1)), "-movflags", "+frag_keyframe+empty_moov+default_base_moof+frag_discont",
        "-frag_duration", "500000", "-f", "mov", "-y", output.string()};
}

bool write_all(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

std::string read_text(const std::filesystem::path& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, count);
        std::fclose(file);
    }
    return text;
}

std::optional<Run> run_ffmpeg(
    const Case& size, const Pictures& pictures, int frame_count, const std::filesystem::path& folder)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        return std::nullopt;
    }
    FileDescriptor reading(ends[0]);
    FileDescriptor writing(ends[1]);
    ::fcntl(writing.get(), F_SETPIPE_SZ, pipe_bytes);
    // A file rather than a pipe for its complaints, so that nothing has to drain it meanwhile.
    const std::filesystem::path errors = folder / "ffmpeg.log";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reading.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::vector<std::string> arguments = ffmpeg_arguments(size, folder / "ffmpeg.mov");
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const auto started = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    reading.reset();
    if (spawned != 0) {
        std::fprintf(stderr, "ffmpeg could not be started: %s\n", std::strerror(spawned));
        return std::nullopt;
    }
    bool fed = true;
    for (int index = 0; fed && index < frame_count; ++index)
        for (const auto run : pictures.raw(index))
            fed = fed && write_all(writing.get(), run);
    writing.reset();
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) { }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!fed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ffmpeg failed (status %d): %s\n", status, read_text(errors).c_str());
        return std::nullopt;
    }
    const auto frames = static_cast<std::uint64_t>(frame_count);
    return Run{seconds, seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime), frames, 0};
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--cores=N, 0 for all] [--frames=N] (or PELLIX_BENCH_CORES=N)\n", argv[0]);
        return 2;
    }
    // Before any thread starts, so that the writer's and x264's threads inherit it.
    const auto cpus = pin_to_cores(options->cores);
    if (!cpus) {
        std::fprintf(stderr, "cannot run on %d cores: fewer are available to this process\n", options->cores);
        return 1;
    }
    // An ffmpeg that quits early must show up as its own failure, not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    const pellix_testing::ScratchFolder folder;

    std::printf("%d frames per run, median of %d runs, on CPUs %s%s; fps = frames per second of wall time,\n",
        options->frames, rounds, cpus->c_str(), options->cores == 0 ? " (all)" : "");
    std::printf("CPU = user+system seconds per frame; dropped = over all runs; ratio = MovieWriter CPU / ffmpeg CPU\n");
    std::printf("%-6s %-14s %-10s %7s | %8s %9s %7s | %8s %9s | %6s\n", "input", "size", "preset", "kbit/s", "ours fps",
        "ours CPU", "dropped", "ffm fps", "ffm CPU", "ratio");
    bool dropped_any = false;
    for (const Case& size : cases) {
        const Pictures pictures(size);
        Figures ours;
        Figures peer;
        for (int round = 0; round < rounds; ++round) {
            const auto writer_run = run_writer(size, pictures, options->frames, folder.path());
            const auto ffmpeg_run = run_ffmpeg(size, pictures, options->frames, folder.path());
            if (!writer_run || !ffmpeg_run)
                return 1;
            ours.add(*writer_run, options->frames);
            peer.add(*ffmpeg_run, options->frames);
        }
        dropped_any = dropped_any || ours.dropped > 0;
        const double ours_cpu = median(ours.cpu_per_frame);
        const double peer_cpu = median(peer.cpu_per_frame);
        const std::string name =
            std::to_string(size.width) + "x" + std::to_string(size.height) + "@" + std::to_string(size.fps);
        std::printf("%-6s %-14s %-10s %7llu | %8.1f %9.4f %7llu | %8.1f %9.4f | %6.2f\n", format_name(size),
            name.c_str(), writer_preset(size), static_cast<unsigned long long>(writer_bit_rate(size) / 1000),
            median(ours.fps), ours_cpu, static_cast<unsigned long long>(ours.dropped), median(peer.fps), peer_cpu,
            ours_cpu / peer_cpu);
        std::fflush(stdout);
    }
    if (dropped_any)
        std::fprintf(stderr, "the writer dropped frames: its figures are not for the full count\n");
    return dropped_any ? 1 : 0;
}
