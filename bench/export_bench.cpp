// Whole exports at 1080p30 through pellix_export (the export tool's job command, one process per
// run) over 60 s of each content, screen-like (bars creeping upwards, mostly still) and busy
// (testsrc2): padding 0.08, corner radius 0.03, shadow 0.6, the zoom rising from 1 to 1.5, H.264 at
// 3,732,480 bit/s. For each run: how many times real time (60 s over the wall time), the CPU
// seconds and peak resident size of the process (wait4), the file's size, and the SSIM of the
// encode against the same tool's own lossless (FFV1) render of the same frames.
//
// The peers, in the same run: the ffmpeg filter graph of the same look (zoompan, alphamerge with a
// rounded-corner mask, overlay on the background with the shadow baked in) with libx264 at the same
// preset, bit rate and keyframe interval; the plain transcode of the source (the floor no styled
// export beats); on the screen-like content, HEVC (ours, MOV) next to the graph with libx265 at our
// preset, and the GIF (15 fps, 960 × 540) next to ffmpeg's palettegen/paletteuse graph. Last, the
// peak resident size of a 1-minute and a 10-minute export of a small movie, and their ratio.
//
//   build/bench/pellix-export-bench
//   taskset -c 0,1 build/bench/pellix-export-bench
//
// The movies are made once per run in a scratch folder, or kept in PELLIX_EXPORT_BENCH_DIR and
// reused.

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "compositor/compositor.hpp"
#include "compositor/shapes.hpp"
#include "cursor/png.hpp"
#include "export/job/read_export_job.hpp"
#include "peer_process.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

namespace compositor = pellix_bridge::compositor;
using pellix_bench::PeerRun;

constexpr double seconds = 60;
constexpr int fps = 30;
constexpr long bitrate = 3'732'480;
constexpr double content_w = 1536;
constexpr double content_h = 864;
constexpr double radius = 0.03 * content_w;

std::filesystem::path& folder()
{
    static std::filesystem::path path;
    return path;
}

std::filesystem::path in_folder(const std::string& name)
{
    return folder() / name;
}

int usable_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

std::string make(const std::filesystem::path& movie, const std::string& source, double length, int width, int height)
{
    if (std::filesystem::exists(movie))
        return "";
    std::fprintf(stderr, "making %s…\n", movie.filename().c_str());
    const auto made = pellix_testing::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
        "-i", fmt::format("{}=s={}x{}:r=30{}", source, width, height, source == "smptehdbars" ? ",scroll=v=0.0005" : ""),
        "-t", fmt::format("{}", length), "-c:v", "libx264", "-preset", "veryfast", "-b:v", "3732480", "-g", "60",
        "-pix_fmt", "yuv420p", movie.string()});
    return made.exit_code == 0 ? "" : made.errors;
}

double zoom_of(int index)
{
    return std::min(1 + 0.002 * index, 1.5);
}

// The job the back end would write for the look above, at any canvas and frame rate.
std::string job_text(const std::filesystem::path& media, const std::filesystem::path& output, const char* format,
    int width, int height, int rate, double length)
{
    const double pad = 0.1 * height;
    const double w = width - 2 * pad;
    const double h = height - 2 * pad;
    std::string frames;
    const int count = static_cast<int>(length * rate);
    for (int i = 0; i < count; ++i)
        frames += fmt::format(R"({}{{"t":{},"zoom":{},"focusX":0.5,"focusY":0.5,"ripples":[],"cameraScale":1}})",
            i == 0 ? "" : ",", std::floor(i * 1000.0 / rate), zoom_of(i * fps / rate));
    return fmt::format(R"({{"media":"{}","output":"{}","format":"{}","fps":{},"bitrate":{},)"
                       R"("layout":{{"width":{},"height":{},"x":{},"y":{},"w":{},"h":{},"radius":{},"pad":{}}},)"
                       R"("style":{{"background":{{"type":"gradient","from":"#2b3a67","to":"#b56576"}},"shadow":0.6,)"
                       R"("cursor":{{"visible":false,"size":1,"clickEffect":false}}}},"frames":[{}]}})",
        media.string(), output.string(), format, rate, bitrate, width, height, pad, pad, w, h, 0.03 * w, pad, frames);
}

std::filesystem::path write_job(const std::string& name, const std::string& text)
{
    const auto path = in_folder(name + ".json");
    pellix_testing::write_content(path, text);
    return path;
}

std::optional<PeerRun> run_quietly(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null"});
    return pellix_bench::run_peer_process(arguments);
}

std::optional<PeerRun> export_job(const std::filesystem::path& job, bool lossless = false)
{
    std::vector<std::string> command{PELLIX_EXPORT_TOOL, "job", job.string()};
    if (lossless)
        command.push_back("--lossless");
    return run_quietly(command);
}

// ffmpeg's SSIM of `encoded` against `reference` over every frame ("All:"), 0 when it fails.
double ssim(const std::filesystem::path& encoded, const std::filesystem::path& reference)
{
    const auto compared = pellix_testing::run_program({"ffmpeg", "-nostdin", "-i", encoded.string(), "-i",
        reference.string(), "-lavfi", "[0:v][1:v]ssim", "-f", "null", "-"});
    std::smatch match;
    static const std::regex all("All:([0-9.]+)");
    return std::regex_search(compared.errors, match, all) ? std::stod(match[1]) : 0;
}

void report(benchmark::State& state, const PeerRun& run, const std::filesystem::path& output,
    std::optional<std::filesystem::path> reference)
{
    state.SetIterationTime(run.seconds);
    state.counters["rt_factor"] = seconds / run.seconds;
    state.counters["cpu_s"] = run.cpu_seconds;
    state.counters["peak_rss_MB"] = run.peak_rss_mb;
    state.counters["size_MB"] = static_cast<double>(std::filesystem::file_size(output)) / (1 << 20);
    if (reference)
        state.counters["ssim"] = ssim(output, *reference);
}

// Lossless renders of a minute of 1080p take gigabytes: each goes once it has been compared.
void remove_render(const std::filesystem::path& render)
{
    std::error_code ignored;
    std::filesystem::remove(render, ignored);
}

struct Content {
    const char* name;
    const char* movie;
};
const Content screen_like{"screen", "screen-60s-1080p30.mp4"};
const Content busy{"busy", "busy-60s-1080p30.mp4"};

void ours(benchmark::State& state, Content content, const char* format)
{
    const std::string stem = fmt::format("ours-{}-{}", content.name, format);
    const auto output = in_folder(stem + "." + format);
    const auto lossless = in_folder(stem + "-ffv1.mov");
    const auto job = write_job(stem, job_text(in_folder(content.movie), output, format, 1920, 1080, fps, seconds));
    const auto reference_job
        = write_job(stem + "-ffv1", job_text(in_folder(content.movie), lossless, format, 1920, 1080, fps, seconds));
    for (auto _ : state) {
        const auto run = export_job(job);
        if (!run || !export_job(reference_job, true))
            return state.SkipWithError("the export failed");
        report(state, *run, output, lossless);
        remove_render(lossless);
    }
}

// The look as an ffmpeg filter graph: zoom, rounded corners, the background with the shadow drawn in.
std::vector<std::string> graph(const Content& content, const std::vector<std::string>& encoder,
    const std::filesystem::path& output)
{
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads",
        std::to_string(usable_cores()), "-filter_threads", std::to_string(usable_cores()), "-i",
        in_folder(content.movie).string(), "-loop", "1", "-i", in_folder("bg.png").string(), "-loop", "1", "-i",
        in_folder("mask.png").string(), "-filter_complex",
        "[0:v]zoompan=z='min(1+0.002*on,1.5)':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=1536x864:fps=30,"
        "format=rgba[z];[2:v]format=gray[m];[z][m]alphamerge[r];[1:v][r]overlay=192:108:format=rgb,format=yuv420p",
        "-frames:v", std::to_string(static_cast<int>(seconds * fps))};
    command.insert(command.end(), encoder.begin(), encoder.end());
    command.push_back(output.string());
    return command;
}

std::vector<std::string> x264_encoder()
{
    return {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-b:v", std::to_string(bitrate), "-g", "60"};
}

void graph_peer(benchmark::State& state, Content content, bool hevc)
{
    const std::string stem = fmt::format("graph-{}-{}", content.name, hevc ? "hevc" : "h264");
    const auto output = in_folder(stem + (hevc ? ".mov" : ".mp4"));
    const auto lossless = in_folder(stem + "-ffv1.mkv");
    const std::vector<std::string> encoder = hevc
        ? std::vector<std::string>{"-c:v", "libx265", "-preset", usable_cores() <= 2 ? "ultrafast" : "superfast",
            "-x265-params", "log-level=error", "-tag:v", "hvc1", "-b:v", std::to_string(bitrate), "-g", "60"}
        : x264_encoder();
    for (auto _ : state) {
        const auto run = run_quietly(graph(content, encoder, output));
        if (!run || !run_quietly(graph(content, {"-c:v", "ffv1"}, lossless)))
            return state.SkipWithError("the ffmpeg filter graph failed");
        report(state, *run, output, lossless);
        remove_render(lossless);
    }
}

void transcode_floor(benchmark::State& state, Content content)
{
    const auto output = in_folder(fmt::format("floor-{}.mp4", content.name));
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", in_folder(content.movie).string()};
    for (const std::string& argument : x264_encoder())
        command.push_back(argument);
    command.push_back(output.string());
    for (auto _ : state) {
        const auto run = run_quietly(command);
        if (!run)
            return state.SkipWithError("the transcode failed");
        report(state, *run, output, in_folder(content.movie));
    }
}

void ours_gif(benchmark::State& state)
{
    const auto output = in_folder("ours-screen.gif");
    const auto job = write_job("ours-screen-gif",
        job_text(in_folder(screen_like.movie), output, "gif", 960, 540, 15, seconds));
    for (auto _ : state) {
        const auto run = export_job(job);
        if (!run)
            return state.SkipWithError("the GIF export failed");
        report(state, *run, output, std::nullopt);
    }
}

void gif_peer(benchmark::State& state)
{
    const auto output = in_folder("peer-screen.gif");
    for (auto _ : state) {
        const auto run = run_quietly({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
            in_folder(screen_like.movie).string(), "-filter_complex",
            "fps=15,scale=960:540:flags=lanczos,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1",
            output.string()});
        if (!run)
            return state.SkipWithError("the ffmpeg GIF graph failed");
        report(state, *run, output, std::nullopt);
    }
}

double one_minute_rss = 0;

// Memory flat in length: the same small export over 1 and 10 minutes.
void memory(benchmark::State& state, int minutes)
{
    const auto output = in_folder(fmt::format("memory-{}min.mp4", minutes));
    const auto job = write_job(fmt::format("memory-{}min", minutes),
        job_text(in_folder("small-10min.mp4"), output, "mp4", 640, 360, fps, minutes * 60.0));
    for (auto _ : state) {
        const auto run = export_job(job);
        if (!run)
            return state.SkipWithError("the export failed");
        state.SetIterationTime(run->seconds);
        state.counters["peak_rss_MB"] = run->peak_rss_mb;
        if (minutes == 1)
            one_minute_rss = run->peak_rss_mb;
        else if (one_minute_rss > 0)
            state.counters["rss_ratio"] = run->peak_rss_mb / one_minute_rss;
    }
}

// The peer's inputs drawn by our own shapes: the background with the shadow in it, and the mask.
bool write_peer_pictures()
{
    auto job = pellix_bridge::exporting::job::read_export_job(
        job_text(in_folder(screen_like.movie), in_folder("unused.mp4"), "mp4", 1920, 1080, fps, 1));
    if (!job)
        return false;
    compositor::Compositor drawn(*job);
    const compositor::Canvas& base = drawn.render(job->frames[0], nullptr, nullptr, std::nullopt, 0);
    const auto mask = compositor::rounded_rect_image({1, 1, 1, 1}, {0, 0, content_w, content_h}, radius);
    const auto png = [](const compositor::Canvas& canvas, bool alpha_as_grey) {
        std::vector<std::uint8_t> rgba;
        for (const std::uint32_t pixel : canvas.pixels()) {
            const compositor::Channels c = compositor::channels_of(pixel);
            const auto byte = [](std::uint32_t v) { return static_cast<std::uint8_t>(v); };
            if (alpha_as_grey)
                rgba.insert(rgba.end(), {byte(c.a), byte(c.a), byte(c.a), 255});
            else
                rgba.insert(rgba.end(), {byte(c.r), byte(c.g), byte(c.b), 255});
        }
        return pellix_bridge::cursor::encode_png(
            static_cast<std::uint32_t>(canvas.width()), static_cast<std::uint32_t>(canvas.height()), rgba);
    };
    const auto background = png(base, false);
    const auto mask_png = mask ? png(mask->image, true) : std::nullopt;
    if (!background || !mask_png)
        return false;
    pellix_testing::write_content(in_folder("bg.png"), *background);
    pellix_testing::write_content(in_folder("mask.png"), *mask_png);
    return true;
}

// Every run once, timed by its own wall clock.
void once(benchmark::internal::Benchmark* registered)
{
    registered->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

void register_all()
{
    for (const Content& content : {screen_like, busy}) {
        once(benchmark::RegisterBenchmark(fmt::format("ours_h264/{}", content.name).c_str(), ours, content, "mp4"));
        once(benchmark::RegisterBenchmark(fmt::format("graph_h264/{}", content.name).c_str(), graph_peer, content, false));
        once(benchmark::RegisterBenchmark(fmt::format("transcode_floor/{}", content.name).c_str(), transcode_floor, content));
    }
    once(benchmark::RegisterBenchmark("ours_hevc/screen", ours, screen_like, "mov"));
    once(benchmark::RegisterBenchmark("graph_hevc/screen", graph_peer, screen_like, true));
    once(benchmark::RegisterBenchmark("ours_gif/screen", ours_gif));
    once(benchmark::RegisterBenchmark("palettegen_gif/screen", gif_peer));
    once(benchmark::RegisterBenchmark("memory/1min_640x360", memory, 1));
    once(benchmark::RegisterBenchmark("memory/10min_640x360", memory, 10));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::optional<pellix_testing::ScratchFolder> scratch;
    if (const char* kept = std::getenv("PELLIX_EXPORT_BENCH_DIR"))
        folder() = kept;
    else
        folder() = scratch.emplace().path();
    std::filesystem::create_directories(folder());
    for (const auto& [movie, source, length, width, height] :
        {std::tuple{screen_like.movie, "smptehdbars", seconds, 1920, 1080},
            std::tuple{busy.movie, "testsrc2", seconds, 1920, 1080},
            std::tuple{"small-10min.mp4", "testsrc2", 600.0, 640, 360}}) {
        if (const std::string failed = make(in_folder(movie), source, length, width, height); !failed.empty()) {
            std::fprintf(stderr, "could not make %s: %s\n", movie, failed.c_str());
            return 1;
        }
    }
    if (!write_peer_pictures()) {
        std::fprintf(stderr, "could not draw the peer's pictures\n");
        return 1;
    }
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
