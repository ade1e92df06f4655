// What a GIF export frame costs after compositing: our palette, the changed rectangle and giflib's
// coding of it, on one thread, per frame of 1080p and of 960 × 540 (the size GIF exports have),
// for screen-like frames (a desktop with a window of text that scrolls now and then, a caret, a
// pointer) and busy ones (testsrc2 under moving noise). Reported as process CPU milliseconds per
// frame.
//
// The peer, in the same run on the same raw frames: the ffmpeg command line's per-frame palettes,
// `split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1` into a GIF, one thread,
// its CPU time from wait4 (reading the raw frames included, which costs it little).
//
//   build/bench/pellix-gif-writer-bench
//   taskset -c 0,1 build/bench/pellix-gif-writer-bench
//
// The frames are made once per run in a scratch folder, or kept in PELLIX_GIF_BENCH_DIR and reused.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "compositor/canvas.hpp"
#include "export/gif/gif_writer.hpp"
#include "peer_process.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "process_cpu.hpp"

namespace {

namespace compositor = pellix_bridge::compositor;
using pellix_bridge::exporting::gif::GifWriter;

// Every fixture is made before any benchmark runs: `main` sets the shared folder, `make_fixture`
// puts a raw file there and loads it back, and `register_pair` queues our writer and then the
// ffmpeg peer for the same key. Our side encodes the loaded canvases while the peer reads the raw
// file, so both work from the same bytes. The two halves meet in `shared()`: `ours` stores its
// cost under the key, and the peer, running later, divides by its own to report the share.
constexpr int frame_count = 30;
constexpr int fps = 15;

enum class Content { ScreenLike, Busy };

// `raw` and `frames` hold the same pixels, once on disk for ffmpeg and once in memory for our
// writer. All four fixtures stay loaded together, about 622 MB.
struct Fixture {
    std::filesystem::path raw;
    std::vector<compositor::Canvas> frames;
};

struct Shared {
    std::filesystem::path folder;
    std::map<std::string, Fixture> fixtures;
    std::map<std::string, double> ours_cpu_ms;
};

Shared& shared()
{
    static Shared state;
    return state;
}

std::string key_of(Content content, int width)
{
    // The height is not part of the key, so two sizes of equal width would share one file and one
    // result.
    return (content == Content::ScreenLike ? "screen_" : "busy_") + std::to_string(width);
}

constexpr std::uint32_t opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    // Packs as 0xAARRGGBB, which a little-endian machine stores as B, G, R, A, the "bgra" layout
    // ffmpeg is told to read and write. (46, 50, 60) gives 0xFF2E323C. Each channel must stay
    // within 255 or it spills into its neighbour.
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// A desktop: a gradient wallpaper, a window with a title bar and lines of "text" that scroll by a
// line every fourth frame, a blinking caret and a pointer that moves.
compositor::Canvas screen_frame(int width, int height, int step)
{
    compositor::Canvas canvas(width, height);
    // All shapes scale with this: 20 pixels at width 1920 and 10 at 960, so both sizes show the
    // same picture.
    const int unit = width / 96;
    const int left = width / 8;
    const int top = height / 10;
    const int right = width - width / 8;
    const int bottom = height - height / 10;
    // Steps 0 to 3 give 0, steps 4 to 7 give two units (40 pixels at width 1920), and so on. Two
    // units are one inked line and the blank one below it, so text moves up by whole lines.
    const int scrolled = (step / 4) * 2 * unit;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = canvas.row(y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t colour = opaque(30 + 60 * y / height, 60 + 40 * x / width, 120 + 80 * y / height);
            if (x >= left && x < right && y >= top && y < bottom) {
                colour = opaque(252, 252, 250);
                if (y < top + 2 * unit)
                    colour = opaque(46, 50, 60);
                else if (x < left + 14 * unit)
                    colour = opaque(236, 238, 242);
                const int line = (y - top + scrolled) / unit;
                const int column = (x - left) / (unit / 2 + 1);
                // Ink falls on even lines only. Every sixth column is a gap, which makes words
                // five columns wide, and one word slot in nine is left out. The last term inks
                // three pixels in five and includes `scrolled`, so the texture moves along with
                // its line instead of shimmering in place.
                const bool ink = line % 2 == 0 && (line * 7 + column / 6) % 9 != 0 && column % 6 != 5 &&
                    ((x * 13 + (y + scrolled) * 7) % 5) < 3;
                if (y >= top + 3 * unit && x >= left + 15 * unit && x < right - unit && ink)
                    colour = opaque(40 + (line % 3) * 30, 40, 60 + (line % 5) * 20);
            }
            row[x] = colour;
        }
    }
    // The caret changes at steps 4, 8, 12 and so on, the same steps at which the text scrolls.
    // Between the other frames only the pointer moves, which keeps the changed rectangle small.
    if (step % 8 < 4) {
        for (int y = bottom - 4 * unit; y < bottom - 3 * unit; ++y)
            canvas.row(y)[left + 20 * unit] = opaque(0, 0, 0);
    }
    // The pointer stays on the canvas for all 30 steps: at 1920 × 1080 the last one starts at
    // (1220, 830) and is 40 pixels tall. More frames or a larger stride would need this checked
    // again, as the rows are written without clipping.
    const int pointer_x = width / 3 + step * unit;
    const int pointer_y = height / 2 + step * unit / 2;
    for (int y = 0; y < 2 * unit; ++y)
        for (int x = 0; x <= y / 2; ++x)
            canvas.row(pointer_y + y)[pointer_x + x] = x == y / 2 ? opaque(255, 255, 255) : opaque(0, 0, 0);
    return canvas;
}

bool write_raw(const std::filesystem::path& file, const std::vector<compositor::Canvas>& frames)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const compositor::Canvas& frame : frames)
        out.write(reinterpret_cast<const char*>(frame.pixels().data()),
            static_cast<std::streamsize>(frame.pixels().size() * 4));
    return out.good();
}

std::optional<std::vector<compositor::Canvas>> read_raw(const std::filesystem::path& file, int width, int height)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<compositor::Canvas> frames;
    for (int i = 0; i < frame_count; ++i) {
        compositor::Canvas frame(width, height);
        in.read(
            reinterpret_cast<char*>(frame.pixels().data()), static_cast<std::streamsize>(frame.pixels().size() * 4));
        // A file shorter than 30 frames fails here, since the raw format has no header to tell its
        // size. Bytes past the last frame are ignored.
        if (!in)
            return std::nullopt;
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Empty on success, else why not.
std::string make_fixture(Content content, int width, int height)
{
    Fixture fixture;
    fixture.raw = shared().folder / (key_of(content, width) + ".bgra");
    // A kept file is reused by name alone, so a change to the drawing, the filter or the frame
    // count calls for deleting it first.
    if (!std::filesystem::exists(fixture.raw)) {
        if (content == Content::ScreenLike) {
            std::vector<compositor::Canvas> frames;
            for (int i = 0; i < frame_count; ++i)
                frames.push_back(screen_frame(width, height, i));
            if (!write_raw(fixture.raw, frames))
                return "cannot write " + fixture.raw.string();
        } else {
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            const auto made = pellix_testing::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f",
                "lavfi", "-i", "testsrc2=s=" + size + ":r=30,noise=alls=14:allf=t+u", "-frames:v",
                std::to_string(frame_count), "-pix_fmt", "bgra", "-f", "rawvideo", fixture.raw.string()});
            if (made.exit_code != 0)
                return made.errors;
        }
    }
    auto frames = read_raw(fixture.raw, width, height);
    if (!frames)
        return "cannot read " + fixture.raw.string();
    fixture.frames = std::move(*frames);
    shared().fixtures[key_of(content, width)] = std::move(fixture);
    return "";
}

void ours(benchmark::State& state, Content content, int width)
{
    const Fixture& fixture = shared().fixtures.at(key_of(content, width));
    const std::filesystem::path out = shared().folder / "ours.gif";
    double cpu_seconds = 0;
    for (auto _ : state) {
        const double before = pellix_bench::process_cpu_seconds();
        auto writer = GifWriter::create(out, fixture.frames[0].width(), fixture.frames[0].height(), fps);
        bool written = writer.has_value();
        // After the first failure the short circuit skips the remaining frames and `finish`, and a
        // writer that was never created is not dereferenced.
        for (const compositor::Canvas& frame : fixture.frames)
            written = written && writer->add_frame(frame).has_value();
        written = written && writer->finish().has_value();
        cpu_seconds += pellix_bench::process_cpu_seconds() - before;
        if (!written) {
            state.SkipWithError("the GIF could not be written");
            return;
        }
    }
    // Seconds over all iterations become milliseconds for one frame: 0.6 s over 2 iterations of 30
    // frames is 10 ms.
    const double per_frame = cpu_seconds * 1000 / static_cast<double>(state.iterations()) / frame_count;
    shared().ours_cpu_ms[key_of(content, width)] = per_frame;
    state.counters["cpu_ms_per_frame"] = per_frame;
    state.counters["kib_per_frame"] = static_cast<double>(std::filesystem::file_size(out)) / 1024 / frame_count;
}

void palettegen_peer(benchmark::State& state, Content content, int width)
{
    const Fixture& fixture = shared().fixtures.at(key_of(content, width));
    const std::string size = std::to_string(width) + "x" + std::to_string(fixture.frames[0].height());
    const std::filesystem::path out = shared().folder / "peer.gif";
    double cpu_seconds = 0;
    for (auto _ : state) {
        // Size, pixel format and rate are spelled out because the raw input carries none of them.
        // The three thread options hold decoding, the simple filters and the complex graph to one
        // thread each.
        const auto run = pellix_bench::run_peer_process({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads",
            "1", "-filter_threads", "1", "-filter_complex_threads", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
            size, "-r", std::to_string(fps), "-i", fixture.raw.string(), "-filter_complex",
            "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1", out.string()});
        if (!run) {
            state.SkipWithError("the ffmpeg palette graph failed");
            return;
        }
        cpu_seconds += run->cpu_seconds;
    }
    const double per_frame = cpu_seconds * 1000 / static_cast<double>(state.iterations()) / frame_count;
    state.counters["cpu_ms_per_frame"] = per_frame;
    state.counters["kib_per_frame"] = static_cast<double>(std::filesystem::file_size(out)) / 1024 / frame_count;
    // Absent when a benchmark filter left out our half or it failed; the share is then not
    // reported. 10 ms against the peer's 40 ms gives 0.25, so below 1 means ours costs less.
    if (const auto found = shared().ours_cpu_ms.find(key_of(content, width)); found != shared().ours_cpu_ms.end())
        state.counters["ours_share"] = found->second / per_frame;
}

void register_pair(Content content, int width)
{
    const std::string name = key_of(content, width);
    // Ours must be registered first: benchmarks run in registration order, and the peer reads the
    // cost ours leaves behind.
    benchmark::RegisterBenchmark(("gif_frame/ours/" + name).c_str(), ours, content, width)
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gif_frame/ffmpeg_palettegen/" + name).c_str(), palettegen_peer, content, width)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Declared outside the branch so that the folder's owner lives until the benchmarks have
    // finished with its files.
    std::optional<pellix_testing::ScratchFolder> scratch;
    if (const char* kept = std::getenv("PELLIX_GIF_BENCH_DIR"))
        shared().folder = kept;
    else
        shared().folder = scratch.emplace().path();
    std::filesystem::create_directories(shared().folder);
    for (const Content content : {Content::ScreenLike, Content::Busy}) {
        for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{960, 540}}) {
            if (const std::string failed = make_fixture(content, width, height); !failed.empty()) {
                std::fprintf(stderr, "could not make the frames: %s\n", failed.c_str());
                return 1;
            }
            register_pair(content, width);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
