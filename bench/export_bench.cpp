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
// preset, and the GIF (15 fps, 960 × 540) next to ffmpeg's palettegen/paletteuse graph. With sound:
// the screen-like export with a recording's system and microphone tracks mixed into AAC at
// 192 kbit/s, once plain and once with the microphone's noise reduction, next to the same graph with
// `amix` (after `afftdn` on the microphone) and ffmpeg's AAC encoder. Last, the peak resident size
// of a 1-minute and a 10-minute export of a small movie, and their ratio, and how long
// pellix_export takes to return once its progress callback answers false half way.
//
//   build/bench/pellix-export-bench
//   taskset -c 0,1 build/bench/pellix-export-bench
//
// The movies are made once per run in a scratch folder, or kept in PELLIX_EXPORT_BENCH_DIR and
// reused.

#include <sched.h>

#include <algorithm>
#include <chrono>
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

#include "PellixBridge.h"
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
// The camera bubble's side in the peer: 0.22 of the canvas's shorter side, about ours.
constexpr int bubble_side = 238;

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

// What a job shows over the look above. The cursor path: the pointer wandering over the screen
// with its trail, a click every 2 s and its ring for half a second, and a blur mask over 30 % of
// the content. The complete style adds the mirrored camera bubble (the 640 × 480 camera movie),
// a caption cue every 3 s with its words highlighted, the ⌘⇧4 badge for 1 s of every 5, and the
// sound: the system and microphone tracks with noise reduction, a click sound for every click, and
// music ducked while the captions run.
enum class Layers { None, CursorPath, Complete };

constexpr double click_interval_ms = 2000;

// The pointer of output frame i at 30 fps.
std::pair<double, double> pointer_at(double i)
{
    return {0.5 + 0.3 * std::sin(i / 40), 0.5 + 0.25 * std::cos(i / 53)};
}

// The ring of the last click while it grows.
std::string ripple_at(int i)
{
    const auto [x, y] = pointer_at(i);
    const double since_click = std::fmod(i * 1000.0 / fps, click_interval_ms);
    return since_click < 500 ? fmt::format(R"({{"x":{},"y":{},"progress":{}}})", x, y, since_click / 500) : "";
}

std::string cursor_frame_fields(int i)
{
    const auto [x, y] = pointer_at(i);
    const auto [trail_x, trail_y] = pointer_at(i - 1);
    return fmt::format(R"(,"cursor":{{"x":{},"y":{},"scale":1,"opacity":1,"kind":"arrow"}},"trail":{{"x":{},"y":{}}},)"
                       R"("masks":[{{"kind":"blur","rect":{{"x":0.2,"y":0.25,"w":0.6,"h":0.5}},"opacity":1}}])",
        x, y, trail_x, trail_y);
}

std::string complete_frame_fields(int i)
{
    const bool shortcut = std::fmod(i * 1000.0 / fps, 5000) < 1000;
    return fmt::format(R"(,"faceX":0.5,"faceY":0.45{})", shortcut ? R"(,"keys":{"text":"⌘⇧4","opacity":1})" : "");
}

// The job's captions, sound and camera for `length` seconds.
std::string complete_job_fields(double length)
{
    std::string cues;
    std::string duck;
    for (int cue = 0; cue * 3000 < length * 1000; ++cue)
        cues += fmt::format(R"({}{{"startMs":{},"endMs":{},"text":"Here is how the export panel\nputs captions on the video"}})",
            cue == 0 ? "" : ",", cue * 3000, cue * 3000 + 2500);
    for (int step = 0; step * 100 < length * 1000; ++step)
        duck += fmt::format("{}{}", step == 0 ? "" : ",", std::fmod(step * 100.0, 3000) < 2500 ? 0.3 : 1.0);
    std::string clicks;
    for (int click = 0; click * click_interval_ms < length * 1000; ++click)
        clicks += fmt::format("{}{}", click == 0 ? "" : ",", click * click_interval_ms);
    return fmt::format(R"("webcam":"{}","captions":[{}],)"
                       R"("audio":{{"segments":[{{"startMs":0,"endMs":{},"speed":1}}],"trackKinds":["system","microphone"],)"
                       R"("systemVolume":1,"micVolume":1,"normalize":true,"reduceNoise":true,"echoCancellation":false,)"
                       R"("voiceMode":false,"durationMs":{},"clicks":[{}],)"
                       R"("music":{{"path":"{}","volume":0.8,"duckGains":[{}]}}}},)",
        in_folder("webcam.mov").string(), cues, length * 1000, length * 1000, clicks, in_folder("music.m4a").string(),
        duck);
}

// The job the back end would write for the look above, at any canvas and frame rate.
std::string job_text(const std::filesystem::path& media, const std::filesystem::path& output, const char* format,
    int width, int height, int rate, double length, Layers layers = Layers::None, const std::string& audio = "")
{
    const double pad = 0.1 * height;
    const double w = width - 2 * pad;
    const double h = height - 2 * pad;
    std::string frames;
    const int count = static_cast<int>(length * rate);
    for (int i = 0; i < count; ++i)
        frames += fmt::format(R"({}{{"t":{},"zoom":{},"focusX":0.5,"focusY":0.5,"ripples":[{}],"cameraScale":1{}{}}})",
            i == 0 ? "" : ",", std::floor(i * 1000.0 / rate), zoom_of(i * fps / rate),
            layers == Layers::None ? "" : ripple_at(i * fps / rate),
            layers == Layers::None ? "" : cursor_frame_fields(i * fps / rate),
            layers == Layers::Complete ? complete_frame_fields(i * fps / rate) : "");
    const std::string cursor = layers == Layers::None
        ? R"("cursor":{"visible":false,"size":1,"clickEffect":false})"
        : R"("cursor":{"visible":true,"size":1,"clickEffect":true,"motionBlur":true})";
    const std::string complete_style = layers == Layers::Complete
        ? R"(,"camera":{"visible":true,"shape":"circle","size":0.22,"position":"bottomRight","mirror":true},)"
          R"("keys":{"visible":true,"size":1,"position":"bottom"},)"
          R"("captions":{"look":"pill","size":1,"position":"bottom","highlightWords":true})"
        : "";
    return fmt::format(R"({{"media":"{}","output":"{}","format":"{}","fps":{},"bitrate":{},{})"
                       R"("layout":{{"width":{},"height":{},"x":{},"y":{},"w":{},"h":{},"radius":{},"pad":{}}},)"
                       R"("style":{{"background":{{"type":"gradient","from":"#2b3a67","to":"#b56576"}},"shadow":0.6,)"
                       R"({}{}}},"frames":[{}]{}}})",
        media.string(), output.string(), format, rate, bitrate,
        layers == Layers::Complete ? complete_job_fields(length) : "", width, height, pad, pad, w, h, 0.03 * w, pad,
        cursor, complete_style, frames, audio.empty() ? "" : R"(,"audio":)" + audio);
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
// The screen-like movie with a system track (stereo) and a microphone track (mono, a voice-like
// tone over pink noise), in that order.
const Content screen_with_sound{"screen_with_sound", "screen-sound-60s-1080p30.mov"};

void ours(benchmark::State& state, Content content, const char* format, Layers layers)
{
    const char* shown = layers == Layers::None ? "" : layers == Layers::CursorPath ? "-cursor" : "-complete";
    const std::string stem = fmt::format("ours-{}{}-{}", content.name, shown, format);
    const auto output = in_folder(stem + "." + format);
    const auto lossless = in_folder(stem + "-ffv1.mov");
    const auto job
        = write_job(stem, job_text(in_folder(content.movie), output, format, 1920, 1080, fps, seconds, layers));
    const auto reference_job = write_job(
        stem + "-ffv1", job_text(in_folder(content.movie), lossless, format, 1920, 1080, fps, seconds, layers));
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
    const std::filesystem::path& output, const std::string& audio_graph = "")
{
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads",
        std::to_string(usable_cores()), "-filter_threads", std::to_string(usable_cores()), "-i",
        in_folder(content.movie).string(), "-loop", "1", "-i", in_folder("bg.png").string(), "-loop", "1", "-i",
        in_folder("mask.png").string(), "-filter_complex",
        "[0:v]zoompan=z='min(1+0.002*on,1.5)':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=1536x864:fps=30,"
        "format=rgba[z];[2:v]format=gray[m];[z][m]alphamerge[r];[1:v][r]overlay=192:108:format=rgb,format=yuv420p"
            + (audio_graph.empty() ? std::string() : "[v];" + audio_graph + "[a]"),
        "-frames:v", std::to_string(static_cast<int>(seconds * fps))};
    if (!audio_graph.empty())
        command.insert(command.end(), {"-map", "[v]", "-map", "[a]", "-c:a", "aac", "-b:a", "192k"});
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

// The complete style's peer: the graph above with the camera cropped square, scaled to the bubble
// and cut to a circle by a mask, over the bottom-right corner; the two tracks mixed with the music,
// the microphone's noise reduced by afftdn, into AAC at 192 kbit/s.
void graph_complete_peer(benchmark::State& state)
{
    const auto output = in_folder("graph-screen-complete-h264.mp4");
    const auto lossless = in_folder("graph-screen-complete-h264-ffv1.mkv");
    const auto command = [&](const std::vector<std::string>& encoder, const std::filesystem::path& to) {
        std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads",
            std::to_string(usable_cores()), "-filter_threads", std::to_string(usable_cores()), "-i",
            in_folder(screen_with_sound.movie).string(), "-loop", "1", "-i", in_folder("bg.png").string(), "-loop", "1",
            "-i", in_folder("mask.png").string(), "-i", in_folder("webcam.mov").string(), "-loop", "1", "-i",
            in_folder("circle.png").string(), "-i", in_folder("music.m4a").string(), "-filter_complex",
            "[0:v]zoompan=z='min(1+0.002*on,1.5)':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=1536x864:fps=30,"
            "format=rgba[z];[2:v]format=gray[m];[z][m]alphamerge[r];[1:v][r]overlay=192:108:format=rgb[s];"
            "[3:v]crop=480:480,hflip,scale=" + std::to_string(bubble_side) + ":" + std::to_string(bubble_side)
                + ":flags=lanczos,format=rgba[c];[4:v]format=gray[cm];[c][cm]alphamerge[b];"
                  "[s][b]overlay=W-w-48:H-h-48:format=rgb,format=yuv420p[v];"
                  "[0:a:1]afftdn[mic];[0:a:0][mic][5:a]amix=inputs=3:duration=first[a]",
            "-map", "[v]", "-map", "[a]", "-frames:v", std::to_string(static_cast<int>(seconds * fps))};
        arguments.insert(arguments.end(), encoder.begin(), encoder.end());
        arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "192k", to.string()});
        return arguments;
    };
    for (auto _ : state) {
        const auto run = run_quietly(command(x264_encoder(), output));
        if (!run || !run_quietly(command({"-c:v", "ffv1"}, lossless)))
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

// The screen-like movie with a recording's two tracks: the system audio (a stereo chord) and the
// microphone (mono: a voice-like tone over steady pink noise), AAC as recorded.
const Content with_audio{"screen-audio", "screen-audio-60s-1080p30.mp4"};

std::string make_with_audio()
{
    const auto movie = in_folder(with_audio.movie);
    if (std::filesystem::exists(movie))
        return "";
    std::fprintf(stderr, "making %s…\n", movie.filename().c_str());
    const auto made = pellix_testing::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
        in_folder(screen_like.movie).string(), "-f", "lavfi", "-i",
        "aevalsrc=0.1*sin(2*PI*440*t)+0.05*sin(2*PI*660*t)|0.1*sin(2*PI*550*t):s=48000:d=60", "-f", "lavfi", "-i",
        "anoisesrc=color=pink:amplitude=0.01:r=48000:d=60", "-f", "lavfi", "-i",
        // The voice speaks two seconds of every three; ffmpeg's expressions compare with lt().
        "aevalsrc=0.2*sin(2*PI*220*t)*lt(mod(t\\,3)\\,2):s=48000:d=60", "-filter_complex", "[2:a][3:a]amix=normalize=0[mic]",
        "-map", "0:v", "-map", "1:a", "-map", "[mic]", "-c:v", "copy", "-c:a", "aac", "-b:a", "128k", "-ac:a:1", "1",
        movie.string()});
    return made.exit_code == 0 ? "" : made.errors;
}

std::string audio_part(bool reduce_noise)
{
    return fmt::format(R"({{"segments":[{{"startMs":0,"endMs":{},"speed":1}}],"trackKinds":["system","microphone"],)"
                       R"("systemVolume":1,"micVolume":1,"normalize":false,"reduceNoise":{}}})",
        seconds * 1000, reduce_noise ? "true" : "false");
}

// Ours with the recording's two tracks mixed into AAC, with and without the microphone's noise
// reduction.
void ours_with_audio(benchmark::State& state, bool reduce_noise)
{
    const std::string stem = fmt::format("ours-audio{}", reduce_noise ? "-denoised" : "");
    const auto output = in_folder(stem + ".mp4");
    const auto job = write_job(
        stem, job_text(in_folder(with_audio.movie), output, "mp4", 1920, 1080, fps, seconds, Layers::None, audio_part(reduce_noise)));
    for (auto _ : state) {
        const auto run = export_job(job);
        if (!run)
            return state.SkipWithError("the export failed");
        report(state, *run, output, std::nullopt);
    }
}

// The graph's peer with the same tracks: amix (after afftdn on the microphone) and AAC at 192 kbit/s.
void graph_with_audio(benchmark::State& state, bool reduce_noise)
{
    const auto output = in_folder(fmt::format("graph-audio{}.mp4", reduce_noise ? "-denoised" : ""));
    const std::string audio = reduce_noise
        ? "[0:a:1]afftdn=nr=30:nf=-40:tn=1:tr=1[clean];[0:a:0][clean]amix=inputs=2:normalize=0"
        : "[0:a:0][0:a:1]amix=inputs=2:normalize=0";
    for (auto _ : state) {
        const auto run = run_quietly(graph(with_audio, x264_encoder(), output, audio));
        if (!run)
            return state.SkipWithError("the ffmpeg filter graph failed");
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

struct Cancelling {
    std::chrono::steady_clock::time_point refused_at;
    bool refused = false;
};

// The 1080p screen-like export in this process, its progress answering false from half way on:
// the seconds from that answer until pellix_export returns.
void cancel_half_way(benchmark::State& state)
{
    const std::string job = job_text(in_folder(screen_like.movie), in_folder("cancelled.mp4"), "mp4", 1920, 1080,
        fps, seconds);
    for (auto _ : state) {
        Cancelling cancelling;
        const auto progress = [](double fraction, void* context) {
            auto& c = *static_cast<Cancelling*>(context);
            if (fraction < 0.5)
                return true;
            if (!c.refused)
                c.refused_at = std::chrono::steady_clock::now();
            c.refused = true;
            return false;
        };
        char* reply = pellix_export(job.c_str(), progress, &cancelling);
        const auto returned = std::chrono::steady_clock::now();
        const bool cancelled = reply != nullptr && std::string_view(reply).find("Export cancelled.") != std::string_view::npos;
        pellix_string_free(reply);
        if (!cancelling.refused || !cancelled)
            return state.SkipWithError("the export was not cancelled half way");
        const double after = std::chrono::duration<double>(returned - cancelling.refused_at).count();
        state.SetIterationTime(after);
        state.counters["return_after_false_s"] = after;
        state.counters["left_in_folder"] = std::filesystem::exists(in_folder("cancelled.mp4")) ? 1 : 0;
    }
}

// The complete style's inputs: the screen-like movie with its two tracks, the camera and the music.
std::string make_sound_and_camera()
{
    const std::string length = fmt::format("{}", seconds);
    const std::vector<std::vector<std::string>> commands{
        {"-i", in_folder(screen_like.movie).string(), "-f", "lavfi", "-i", "sine=f=330:sample_rate=48000:d=" + length,
            "-f", "lavfi", "-i", "sine=f=180:sample_rate=48000:d=" + length, "-f", "lavfi", "-i",
            "anoisesrc=c=pink:a=0.006:r=48000:d=" + length, "-filter_complex",
            "[1:a]aformat=channel_layouts=stereo[system];[2:a]tremolo=f=3:d=0.9[voice];"
            "[voice][3:a]amix=inputs=2,aformat=channel_layouts=mono[mic]",
            "-map", "0:v", "-map", "[system]", "-map", "[mic]", "-c:v", "copy", "-c:a", "aac",
            in_folder(screen_with_sound.movie).string()},
        {"-f", "lavfi", "-i", "testsrc2=s=640x480:r=30:d=" + length, "-c:v", "libx264", "-preset", "veryfast",
            "-pix_fmt", "yuv420p", in_folder("webcam.mov").string()},
        {"-f", "lavfi", "-i", "sine=f=262:sample_rate=44100:d=" + length, "-f", "lavfi", "-i",
            "sine=f=392:sample_rate=44100:d=" + length, "-filter_complex", "[0:a][1:a]amerge=inputs=2", "-c:a", "aac",
            in_folder("music.m4a").string()}};
    for (const auto& command : commands) {
        if (std::filesystem::exists(command.back()))
            continue;
        std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const auto made = pellix_testing::run_program(arguments);
        if (made.exit_code != 0)
            return made.errors;
    }
    return "";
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
    const auto circle
        = compositor::rounded_rect_image({1, 1, 1, 1}, {0, 0, bubble_side, bubble_side}, bubble_side / 2.0);
    const auto circle_png = circle ? png(circle->image, true) : std::nullopt;
    if (!background || !mask_png || !circle_png)
        return false;
    pellix_testing::write_content(in_folder("circle.png"), *circle_png);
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
        once(benchmark::RegisterBenchmark(
            fmt::format("ours_h264/{}", content.name).c_str(), ours, content, "mp4", Layers::None));
        once(benchmark::RegisterBenchmark(fmt::format("graph_h264/{}", content.name).c_str(), graph_peer, content, false));
        once(benchmark::RegisterBenchmark(fmt::format("transcode_floor/{}", content.name).c_str(), transcode_floor, content));
    }
    once(benchmark::RegisterBenchmark("ours_h264/screen_cursor_path", ours, screen_like, "mp4", Layers::CursorPath));
    once(benchmark::RegisterBenchmark(
        "ours_h264/screen_complete_style", ours, screen_with_sound, "mp4", Layers::Complete));
    once(benchmark::RegisterBenchmark("graph_h264/screen_complete_style", graph_complete_peer));
    once(benchmark::RegisterBenchmark("ours_hevc/screen", ours, screen_like, "mov", Layers::None));
    once(benchmark::RegisterBenchmark("graph_hevc/screen", graph_peer, screen_like, true));
    for (const bool reduce_noise : {false, true}) {
        const char* name = reduce_noise ? "screen_two_tracks_denoised" : "screen_two_tracks";
        once(benchmark::RegisterBenchmark(fmt::format("ours_h264_audio/{}", name).c_str(), ours_with_audio, reduce_noise));
        once(benchmark::RegisterBenchmark(fmt::format("graph_h264_audio/{}", name).c_str(), graph_with_audio, reduce_noise));
    }
    once(benchmark::RegisterBenchmark("ours_gif/screen", ours_gif));
    once(benchmark::RegisterBenchmark("palettegen_gif/screen", gif_peer));
    once(benchmark::RegisterBenchmark("memory/1min_640x360", memory, 1));
    once(benchmark::RegisterBenchmark("memory/10min_640x360", memory, 10));
    once(benchmark::RegisterBenchmark("cancel_half_way/screen", cancel_half_way));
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
    if (const std::string failed = make_with_audio(); !failed.empty()) {
        std::fprintf(stderr, "could not make %s: %s\n", with_audio.movie, failed.c_str());
        return 1;
    }
    if (const std::string failed = make_sound_and_camera(); !failed.empty()) {
        std::fprintf(stderr, "could not make the sound and camera movies: %s\n", failed.c_str());
        return 1;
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
