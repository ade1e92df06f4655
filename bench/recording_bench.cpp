// A whole recording as the recorder makes one: 60 s of the display "main" of a 1920 × 1080 screen
// that changes all over 60 times a second, at 30 fps, with the cursor drawn in and the system
// audio (a tone playing into the default sink), started with session::start_session and finished
// into "recording.mov". It reports the frames in the movie against 60 × 30 (ffprobe), those made
// of a picture grabbed for them, the samples the writer dropped, the CPU time this process spent
// per recorded second and per grabbed frame, and the time finishing took.
//
//   bash scripts/with-test-services.sh build/bench/pellix-recording-bench [--cores=N] [--seconds=N]
//
// The peer, in the same run, on the same display with the same tone: ffmpeg's x11grab and pulse
// inputs encoding with libx264 at the writer's preset, bit rate, peak, buffer, keyframe interval
// and no B-frames, and AAC at 192 kb/s, for as long; its CPU time from wait4, its frames from
// ffprobe, and the frames it duplicated or dropped from its own progress line (a duplicate fills a
// grab it missed, so it is no grabbed frame). Its finish time is
// what its run took beyond the recorded seconds (start-up included).
//
// Without --cores both run on every core, then both on the first two; --cores=N runs on the first
// N only (0: all). The moving picture and the tone are other processes, started before anything is
// pinned and left on every core, as the X and audio servers are: they cost the same in every row,
// and the CPU time of this process is the recorder's alone.
//
// Needs the 1920 × 1080 X server and the audio server of scripts/with-test-services.sh.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "pellix_capture/session/capture_session.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_encoder/writer/settings.hpp"
#include "pellix_platform/pulse/connection.hpp"
#include "pellix_platform/pulse/server_info.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/run_program.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace writer = pellix_encoder::writer;

constexpr std::uint32_t screen_width = 1920;
constexpr std::uint32_t screen_height = 1080;
constexpr std::uint32_t capture_fps = 30;
// Twice the capture rate, so that every grab finds a picture it has not seen.
constexpr int animation_fps = 60;
constexpr int tone_rate = 48'000;

// The moving picture, drawn by a process of its own (this program with --animate): a grid of
// 120-pixel tiles over the whole screen, each a colour that shifts every picture, the
// grid sliding 6 pixels to the right a picture: every pixel changes, as under a played video.
void draw(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc, int picture)
{
    constexpr int tile = 120;
    const int shift = (picture * 6) % tile;
    for (int row = 0; row * tile < int(screen_height); ++row) {
        for (int column = -1; column * tile < int(screen_width); ++column) {
            const int phase = picture * 3 + column * 17 + row * 29;
            const std::uint32_t colour = std::uint32_t((phase * 5) & 0xFF) << 16 |
                std::uint32_t((phase * 3 + 90) & 0xFF) << 8 | std::uint32_t((255 - phase * 2) & 0xFF);
            xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t rectangle{
                std::int16_t(column * tile + shift), std::int16_t(row * tile), std::uint16_t(tile), std::uint16_t(tile)};
            xcb_poly_fill_rectangle(connection, window, gc, 1, &rectangle);
        }
    }
}

int animate()
{
    // Never outlive the bench, whatever way it ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "the animation cannot connect to the X server\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t window_values[] = {screen->black_pixel, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen_width, screen_height, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, window_values);
    xcb_map_window(connection, window);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (int picture = 0;; ++picture) {
        draw(connection, window, gc, picture);
        // A round trip a picture, so that the server draws each before the next is sent.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        if (xcb_connection_has_error(connection))
            return 1;
        deadline.tv_nsec += 1'000'000'000 / animation_fps;
        if (deadline.tv_nsec >= 1'000'000'000) {
            deadline.tv_nsec -= 1'000'000'000;
            ++deadline.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    }
}

// A program started from an argument vector (no shell), its stdin /dev/null and, when a path is
// given, its stderr into that file. Ended with SIGTERM and reaped unless waited for.
class Child {
public:
    static std::optional<Child> spawn(const std::vector<std::string>& argv, const std::filesystem::path& errors = {})
    {
        std::vector<std::string> arguments = argv;
        std::vector<char*> pointers;
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (!errors.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return std::nullopt;
        return Child(pid);
    }

    Child(Child&& other) noexcept
        : m_pid(std::exchange(other.m_pid, 0))
    {
    }
    Child& operator=(Child&&) = delete;
    ~Child()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }

    // A program that has ended is reaped here.
    bool running()
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) != 0)
            m_pid = 0;
        return m_pid > 0;
    }

    // Waits for the program's end: its exit status (-1 when it did not exit) and its CPU time.
    std::pair<int, double> wait()
    {
        int status = 0;
        rusage usage{};
        wait4(m_pid, &status, 0, &usage);
        m_pid = 0;
        const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, cpu};
    }

private:
    explicit Child(pid_t pid)
        : m_pid(pid)
    {
    }

    pid_t m_pid = 0;
};

// A 440 Hz sine, 16-bit mono, long enough for every run of the bench: pacat plays it once.
bool write_tone(const std::filesystem::path& file, int seconds)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(tone_rate) * seconds);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(12'000 * std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / tone_rate));
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof samples[0]));
    return bool(out);
}

struct Options {
    // None: every core, then two.
    std::optional<int> cores;
    int seconds = 60;
};

std::optional<int> count_of(std::string_view text, int least)
{
    try {
        std::size_t used = 0;
        const int value = std::stoi(std::string(text), &used);
        return used == text.size() && value >= least ? std::optional(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Options> parse_options(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const std::string_view value = argument.substr(argument.find('=') + 1);
        if (argument.starts_with("--cores=")) {
            options.cores = count_of(value, 0);
            if (!options.cores)
                return std::nullopt;
        } else if (argument.starts_with("--seconds=")) {
            const auto seconds = count_of(value, 1);
            if (!seconds)
                return std::nullopt;
            options.seconds = *seconds;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Puts every thread of this process on the first `cores` CPUs of `allowed` (all of them for 0),
// so that the threads and programs started later inherit that. Returns the CPUs, as taskset
// lists them.
std::optional<std::string> pin_to_cores(const cpu_set_t& allowed, int cores)
{
    if (cores > CPU_COUNT(&allowed))
        return std::nullopt;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    std::string list;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && (cores == 0 || taken < cores); ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        CPU_SET(cpu, &chosen);
        list += (taken++ == 0 ? "" : ",") + std::to_string(cpu);
    }
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const auto tid = count_of(task.path().filename().string(), 1);
        if (tid && sched_setaffinity(*tid, sizeof chosen, &chosen) != 0)
            return std::nullopt;
    }
    return error ? std::nullopt : std::optional(list);
}

double cpu_seconds_of_this_process()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Row {
    std::uint64_t frames = 0;
    // The frames made of a picture grabbed for them: ffmpeg fills a gap in its grabs by repeating
    // the last picture, which costs the encoder next to nothing.
    std::uint64_t grabbed = 0;
    // Ours: video and audio samples the writer refused. ffmpeg's: frames it duplicated and dropped.
    std::string losses;
    double cpu_seconds = 0;
    double finish_seconds = 0;
};

std::optional<std::uint64_t> video_packets(const std::filesystem::path& movie)
{
    const pellix_testing::ProgramResult probe = pellix_testing::run_program({"ffprobe", "-v", "error",
        "-select_streams", "v:0", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
        movie.string()});
    if (probe.exit_code != 0) {
        std::fprintf(stderr, "ffprobe failed on %s: %s\n", movie.c_str(), probe.errors.c_str());
        return std::nullopt;
    }
    const auto count = count_of(probe.output.substr(0, probe.output.find_first_of("\r\n")), 0);
    return count ? std::optional<std::uint64_t>(*count) : std::nullopt;
}

std::optional<Row> record_ours(std::uint32_t display_id, int seconds, const std::filesystem::path& bundle)
{
    using pellix_core::domain::capture::RecordingRequest;
    using pellix_core::domain::recording::CaptureSource;
    RecordingRequest request;
    request.source = CaptureSource::Display{display_id};
    request.system_audio = true;

    const double cpu_before = cpu_seconds_of_this_process();
    auto session = pellix_capture::session::start_session(request, bundle, capture_fps, nullptr, {});
    if (!session) {
        std::fprintf(stderr, "the recording did not start: %s\n", session.error().display().c_str());
        return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));

    // As the recorder finishes: the streams first, then the writer ended at the stop time.
    const auto finishing = Clock::now();
    const std::int64_t stop_ns = pellix_core::time::host_time_ns();
    if (auto stopped = session->stop(); !stopped) {
        std::fprintf(stderr, "the recording did not stop: %s\n", stopped.error().display().c_str());
        return std::nullopt;
    }
    std::unique_ptr<writer::SampleWriter> movie;
    std::optional<std::int64_t> end_ns;
    {
        auto locked = session->pipeline()->lock();
        locked.stop_intake();
        end_ns = locked.end_time(stop_ns);
        movie = locked.take_screen_writer();
    }
    if (!movie || !end_ns) {
        std::fprintf(stderr, "nothing was recorded\n");
        return std::nullopt;
    }
    if (auto finished = movie->finish(*end_ns); !finished) {
        std::fprintf(stderr, "the recording did not finish: %s\n", finished.error().display().c_str());
        return std::nullopt;
    }
    Row row;
    row.finish_seconds = seconds_since(finishing);
    row.cpu_seconds = cpu_seconds_of_this_process() - cpu_before;

    const auto* movie_writer = dynamic_cast<const writer::MovieWriter*>(movie.get());
    if (movie_writer == nullptr) {
        std::fprintf(stderr, "the recording's writer is not the movie writer\n");
        return std::nullopt;
    }
    const writer::TrackCounts video = movie_writer->counts(writer::TrackKind::Screen);
    const writer::TrackCounts audio = movie_writer->counts(writer::TrackKind::SystemAudio);
    if (audio.appended == 0) {
        std::fprintf(stderr, "the recording has no system audio\n");
        return std::nullopt;
    }
    row.losses = "video " + std::to_string(video.dropped) + ", audio " + std::to_string(audio.dropped);
    const auto frames = video_packets(bundle / "recording.mov");
    if (!frames)
        return std::nullopt;
    row.frames = *frames;
    row.grabbed = *frames;
    return row;
}

// The last value of `key` ("dup=", "drop=") on ffmpeg's progress lines; 0 when it never printed
// one, as it leaves out counts that are 0.
std::uint64_t last_count(const std::string& progress, std::string_view key)
{
    const std::size_t at = progress.rfind(key);
    if (at == std::string::npos)
        return 0;
    const std::size_t digits = progress.find_first_not_of(' ', at + key.size());
    const std::size_t end = progress.find_first_not_of("0123456789", digits);
    return count_of(std::string_view(progress).substr(digits, end - digits), 0).value_or(0);
}

std::optional<Row> record_ffmpeg(
    const std::string& monitor, int seconds, const std::filesystem::path& folder, const char* display)
{
    const std::uint64_t rate = writer::video_bit_rate(screen_width, screen_height, capture_fps);
    const std::filesystem::path movie = folder / "ffmpeg.mov";
    const std::filesystem::path progress = folder / "ffmpeg.stderr";
    const std::vector<std::string> arguments{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-stats",
        "-y", "-f", "x11grab", "-framerate", std::to_string(capture_fps), "-video_size",
        std::to_string(screen_width) + "x" + std::to_string(screen_height), "-i", display, "-f", "pulse", "-i",
        monitor, "-c:v", "libx264", "-preset", writer::video_preset(screen_width, screen_height, capture_fps),
        "-pix_fmt", "yuv420p", "-b:v", std::to_string(rate), "-maxrate", std::to_string(rate * 3 / 2), "-bufsize",
        std::to_string(rate * 2), "-bf", "0", "-g", std::to_string(std::max(capture_fps / 2, 1U)), "-c:a", "aac", "-b:a", "192k",
        "-t", std::to_string(seconds), movie.string()};
    const auto started = Clock::now();
    auto child = Child::spawn(arguments, progress);
    if (!child) {
        std::fprintf(stderr, "ffmpeg could not be started\n");
        return std::nullopt;
    }
    const auto [status, cpu] = child->wait();
    Row row;
    row.finish_seconds = seconds_since(started) - seconds;
    row.cpu_seconds = cpu;
    std::ifstream stream(progress, std::ios::binary);
    const std::string printed((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (status != 0) {
        std::fprintf(stderr, "ffmpeg failed (%d): %s\n", status, printed.c_str());
        return std::nullopt;
    }
    const std::uint64_t duplicated = last_count(printed, "dup=");
    row.losses = "dup " + std::to_string(duplicated) + ", drop " + std::to_string(last_count(printed, "drop="));
    const auto frames = video_packets(movie);
    if (!frames)
        return std::nullopt;
    row.frames = *frames;
    row.grabbed = *frames - std::min(*frames, duplicated);
    return row;
}

void print_row(const std::string& configuration, const char* tool, const Row& row, int seconds)
{
    const std::string frames = std::to_string(row.frames) + "/" + std::to_string(seconds * capture_fps);
    const double ms_per_grabbed = row.grabbed == 0 ? 0 : 1000 * row.cpu_seconds / double(row.grabbed);
    std::printf("%-16s %-8s %12s %8llu  %-22s %9.3f %10.1f %9.2f\n", configuration.c_str(), tool, frames.c_str(),
        static_cast<unsigned long long>(row.grabbed), row.losses.c_str(), row.cpu_seconds / seconds, ms_per_grabbed,
        row.finish_seconds);
    std::fflush(stdout);
}

bool screen_is_full_hd()
{
    auto connection = pellix_platform::x11::Connection::open();
    if (!connection) {
        std::fprintf(stderr, "cannot connect to the X server: %s\n", connection.error().display().c_str());
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection->raw())).data;
    if (screen->width_in_pixels == screen_width && screen->height_in_pixels == screen_height)
        return true;
    std::fprintf(stderr, "the screen is %ux%u, not %ux%u\n", unsigned(screen->width_in_pixels),
        unsigned(screen->height_in_pixels), screen_width, screen_height);
    return false;
}

// The monitor of the default sink, which the recording's system audio also records.
std::optional<std::string> default_monitor()
{
    namespace pulse = pellix_platform::pulse;
    auto connection = pulse::Connection::connect("pellix-recording-bench", 5s);
    if (!connection) {
        std::fprintf(stderr, "cannot connect to the audio server: %s\n", connection.error().display().c_str());
        return std::nullopt;
    }
    const auto deadline = Clock::now() + 5s;
    auto info = pulse::server_info(**connection, deadline);
    if (!info || info->default_sink.empty()) {
        std::fprintf(stderr, "the audio server names no default sink\n");
        return std::nullopt;
    }
    auto monitor = pulse::monitor_source_of_sink(**connection, info->default_sink, deadline);
    if (!monitor) {
        std::fprintf(stderr, "no monitor of %s: %s\n", info->default_sink.c_str(), monitor.error().display().c_str());
        return std::nullopt;
    }
    return *monitor;
}

std::optional<std::uint32_t> main_display()
{
    auto content = pellix_capture::targets::list_shareable_content(pellix_capture::targets::DesktopWindows::Exclude);
    if (!content || content->displays.empty()) {
        std::fprintf(stderr, "no display listed%s\n", content ? "" : (": " + content.error().display()).c_str());
        return std::nullopt;
    }
    return content->main_display_id.value_or(content->displays.front().id);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--animate")
        return animate();
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--cores=N] [--seconds=N]\n", argv[0]);
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || std::getenv("PULSE_SERVER") == nullptr) {
        std::fprintf(stderr, "DISPLAY and PULSE_SERVER must be set: run the bench through "
                             "scripts/with-test-services.sh, which starts the X and audio servers\n");
        return 1;
    }
    if (!screen_is_full_hd())
        return 1;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        std::perror("sched_getaffinity");
        return 1;
    }
    const std::vector<int> configurations =
        options->cores ? std::vector<int>{*options->cores} : std::vector<int>{0, 2};

    const pellix_testing::ScratchFolder folder;
    const std::filesystem::path tone = folder.path() / "tone.raw";
    // Two recordings a configuration, with room for the start-ups and finishes between them.
    const int tone_seconds = int(configurations.size()) * 2 * (options->seconds + 40);
    if (!write_tone(tone, tone_seconds)) {
        std::fprintf(stderr, "cannot write the tone into a temporary folder\n");
        return 1;
    }
    const auto monitor = default_monitor();
    const auto display_id = main_display();
    if (!monitor || !display_id)
        return 1;

    auto animation = Child::spawn({"/proc/self/exe", "--animate"});
    auto player = Child::spawn({"pacat", "--playback", "--raw", "--format=s16le", "--rate=" + std::to_string(tone_rate),
        "--channels=1", "--stream-name=bench tone", tone.string()});
    std::this_thread::sleep_for(1s);
    if (!animation || !animation->running() || !player || !player->running()) {
        std::fprintf(stderr, "the moving picture or the tone did not start\n");
        return 1;
    }

    std::printf("%d s of display \"main\" 1920x1080 at %u fps with system audio, each row\n", options->seconds,
        capture_fps);
    std::printf("%-16s %-8s %12s %8s  %-22s %9s %10s %9s\n", "configuration", "tool", "frames", "grabbed", "lost",
        "CPU s/s", "CPU ms/gr", "finish s");
    for (const int cores : configurations) {
        const auto cpus = pin_to_cores(allowed, cores);
        if (!cpus) {
            std::fprintf(stderr, "cannot run on %d cores\n", cores);
            return 1;
        }
        const std::string configuration =
            cores == 0 ? "all " + std::to_string(CPU_COUNT(&allowed)) + " cores" : "cpus " + *cpus;
        const std::filesystem::path bundle = folder.path() / ("ours-" + std::to_string(cores));
        std::filesystem::create_directories(bundle);
        const auto ours = record_ours(*display_id, options->seconds, bundle);
        if (!ours)
            return 1;
        print_row(configuration, "pellix", *ours, options->seconds);
        const auto peer = record_ffmpeg(*monitor, options->seconds, folder.path(), display);
        if (!peer)
            return 1;
        print_row(configuration, "ffmpeg", *peer, options->seconds);
        if (!player->running()) {
            std::fprintf(stderr, "the tone ended before the recordings\n");
            return 1;
        }
    }
    return 0;
}
