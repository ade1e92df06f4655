// What the export compositor costs at 1080p30: decoding a 20-second screen-like movie and drawing
// every frame (padding 0.08, corner radius 0.03, shadow 0.6, the zoom rising from 1 to 1.5), on one
// thread, with no encoding. Reported as the process's CPU milliseconds per frame.
//
// The peer, in the same run: the ffmpeg filter graph a technical user would script for the same
// look (zoompan, alphamerge with a rounded-corner mask, overlay on the background with the shadow
// baked in) to `-f null`, one thread, its CPU time from wait4.
//
// Also the composite alone: one decoded frame drawn again and again (Google Benchmark's time), with
// and without the device frame; and with the screen's overlays over 60 frames that move (the
// cursor with four ghosts along its trail, a click ring growing, the loupe, and with or without a
// blur mask over 30 % of the content). Their peer in the same run draws the same overlays the
// direct way: every shape (ring, sprite, shadows, loupe rim) drawn and blurred afresh each frame
// and the mask's blur taken over the whole layer at full resolution. And with the camera bubble, a
// caption (its highlighted word moving through the cue) and the keys badge; those three layers
// also alone, on one thread, next to the form that sets the text and blurs the bubble's shadow
// again every frame.
//
//   build/bench/pellix-compositor-bench
//   taskset -c 0,1 build/bench/pellix-compositor-bench
//
// The movie is made once per run in a scratch folder, or kept in PELLIX_COMPOSITOR_BENCH_DIR and
// reused.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "compositor/blur.hpp"
#include "compositor/camera/camera_layer.hpp"
#include "compositor/compositor.hpp"
#include "compositor/overlays/placement.hpp"
#include "compositor/overlays/screen_overlays.hpp"
#include "compositor/planar_image.hpp"
#include "compositor/shapes.hpp"
#include "compositor/text/caption_block.hpp"
#include "compositor/text/font_set.hpp"
#include "compositor/text/keys_badge.hpp"
#include "compositor/text/text_layers.hpp"
#include "compositor/text/text_layout.hpp"
#include "compositor/video_planes.hpp"
#include "cursor/cursor_images.hpp"
#include "cursor/png.hpp"
#include "export/job/export_job.hpp"
#include "peer_process.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "platform/ffmpeg/video_reader.hpp"
#include "process_cpu.hpp"

namespace {

namespace compositor = pellix_bridge::compositor;
namespace ffmpeg = pellix_bridge::platform::ffmpeg;
using pellix_bridge::exporting::job::ExportJob;
using pellix_bridge::exporting::job::JobFrame;

constexpr int frame_count = 600;
// The screen's place on the 1920 × 1080 canvas for padding 0.08 and corner radius 0.03.
constexpr double content_x = 192;
constexpr double content_y = 108;
constexpr double content_w = 1536;
constexpr double content_h = 864;
constexpr double radius = 0.03 * content_w;

struct Shared {
    std::filesystem::path folder;
    std::filesystem::path movie;
    ExportJob job;
    std::vector<JobFrame> frames;
    double ours_cpu_ms_per_frame = 0;
};

Shared& shared()
{
    static Shared state;
    return state;
}

double zoom_of(int index)
{
    return std::min(1 + 0.002 * index, 1.5);
}

ExportJob bench_job(bool device_frame)
{
    ExportJob job;
    job.layout = {1920, 1080, content_x, content_y, content_w, content_h, radius, content_y};
    job.style.background = {"gradient", {}, "#2b3a67", "#b56576", {}, {}, {}};
    job.style.shadow = 0.6;
    job.style.device_frame = device_frame;
    for (int i = 0; i < frame_count; ++i) {
        JobFrame frame;
        frame.t = i * 1000.0 / 30;
        frame.zoom = zoom_of(i);
        frame.focus_x = 0.5;
        frame.focus_y = 0.5;
        frame.camera_scale = 1;
        job.frames.push_back(frame);
    }
    return job;
}

std::string make_movie(const std::filesystem::path& movie)
{
    // Bars that creep upwards: mostly still, as a screen is, with every frame a little different.
    const auto made = pellix_testing::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
        "-i", "smptehdbars=s=1920x1080:r=30,scroll=v=0.0005", "-t", "20", "-c:v", "libx264", "-preset", "veryfast",
        "-b:v", "3732480", "-g", "60", "-pix_fmt", "yuv420p", movie.string()});
    return made.exit_code == 0 ? "" : made.errors;
}

std::vector<std::uint8_t> rgba_of(const compositor::Canvas& canvas, bool alpha_as_grey)
{
    std::vector<std::uint8_t> rgba;
    for (const std::uint32_t pixel : canvas.pixels()) {
        const compositor::Channels c = compositor::channels_of(pixel);
        if (alpha_as_grey)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c.a), static_cast<std::uint8_t>(c.a),
                static_cast<std::uint8_t>(c.a), 255});
        else
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                static_cast<std::uint8_t>(c.b), 255});
    }
    return rgba;
}

bool write_png(const std::filesystem::path& path, const compositor::Canvas& canvas, bool alpha_as_grey)
{
    const auto png = pellix_bridge::cursor::encode_png(static_cast<std::uint32_t>(canvas.width()),
        static_cast<std::uint32_t>(canvas.height()), rgba_of(canvas, alpha_as_grey));
    if (!png)
        return false;
    pellix_testing::write_content(path, *png);
    return true;
}

// The peer's inputs drawn by our own shapes: the background with the shadow in it, and the mask.
bool write_peer_pictures()
{
    compositor::Compositor drawn(shared().job);
    const compositor::Canvas& base = drawn.render(shared().job.frames[0], nullptr, nullptr, std::nullopt, 0);
    const auto mask = compositor::rounded_rect_image({1, 1, 1, 1}, {0, 0, content_w, content_h}, radius);
    return mask && write_png(shared().folder / "bg.png", base, false)
        && write_png(shared().folder / "mask.png", mask->image, true);
}

std::optional<ffmpeg::VideoReader> open_movie()
{
    auto file = ffmpeg::MovieFile::open(shared().movie);
    if (!file)
        return std::nullopt;
    auto reader = ffmpeg::VideoReader::open(
        std::move(*file), 0, {.pixel_format = ffmpeg::PixelFormat::Planar420, .decoder_threads = 1});
    if (!reader)
        return std::nullopt;
    return std::move(*reader);
}

void decode_and_composite(benchmark::State& state)
{
    double cpu_seconds = 0;
    int frames = 0;
    for (auto _ : state) {
        const double before = pellix_bench::process_cpu_seconds();
        std::optional<ffmpeg::VideoReader> reader = open_movie();
        if (!reader) {
            state.SkipWithError("cannot read the movie");
            return;
        }
        compositor::Compositor drawn(shared().job);
        frames = 0;
        while (frames < frame_count) {
            auto decoded = reader->next();
            if (!decoded || !*decoded)
                break;
            const auto planes = compositor::planar_view(**decoded);
            if (!planes)
                break;
            benchmark::DoNotOptimize(drawn.render(
                shared().job.frames[static_cast<std::size_t>(frames)], &*planes, nullptr, std::nullopt, 0));
            ++frames;
        }
        cpu_seconds += pellix_bench::process_cpu_seconds() - before;
    }
    if (frames != frame_count) {
        state.SkipWithError("the movie ended early");
        return;
    }
    shared().ours_cpu_ms_per_frame = cpu_seconds * 1000 / static_cast<double>(state.iterations()) / frame_count;
    state.counters["cpu_ms_per_frame"] = shared().ours_cpu_ms_per_frame;
}

void filter_graph_peer(benchmark::State& state)
{
    const std::string folder = shared().folder.string();
    double cpu_seconds = 0;
    for (auto _ : state) {
        const auto run = pellix_bench::run_peer_process({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1",
            "-filter_threads", "1", "-filter_complex_threads", "1", "-i", shared().movie.string(), "-loop", "1", "-i",
            folder + "/bg.png", "-loop", "1", "-i", folder + "/mask.png", "-filter_complex",
            "[0:v]zoompan=z='min(1+0.002*on,1.5)':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=1536x864:fps=30,"
            "format=rgba[z];[2:v]format=gray[m];[z][m]alphamerge[r];[1:v][r]overlay=192:108:format=rgb,format=yuv420p",
            "-frames:v", std::to_string(frame_count), "-f", "null", "-"});
        if (!run) {
            state.SkipWithError("the ffmpeg filter graph failed");
            return;
        }
        cpu_seconds += run->cpu_seconds;
    }
    const double peer = cpu_seconds * 1000 / static_cast<double>(state.iterations()) / frame_count;
    state.counters["cpu_ms_per_frame"] = peer;
    if (shared().ours_cpu_ms_per_frame > 0)
        state.counters["ours_share"] = shared().ours_cpu_ms_per_frame / peer;
}

// One decoded frame, the zoom at 1.25, drawn again and again.
void composite_alone(benchmark::State& state, bool device_frame)
{
    std::optional<ffmpeg::VideoReader> reader = open_movie();
    auto decoded = reader ? reader->next() : pellix_core::Result<std::optional<ffmpeg::VideoFrame>>{};
    const auto planes = decoded && *decoded ? compositor::planar_view(**decoded) : std::nullopt;
    if (!planes) {
        state.SkipWithError("cannot read the movie");
        return;
    }
    const ExportJob job = bench_job(device_frame);
    compositor::Compositor drawn(job);
    const JobFrame& frame = job.frames[125];
    // The layers every frame shares are drawn once per export, before the first frame.
    benchmark::DoNotOptimize(drawn.render(frame, &*planes, nullptr, std::nullopt, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(drawn.render(frame, &*planes, nullptr, std::nullopt, 0));
}

constexpr int overlay_frames = 60;
// The blur mask: 30 % of the content's area, in its middle.
const pellix_bridge::exporting::job::JobStyle::Crop blur_rect{0.2, 0.25, 0.6, 0.5};

// The overlays of frame i of 60: the zoom creeping up so sizes change a little every frame.
JobFrame overlay_frame(int i, bool blur)
{
    JobFrame frame;
    frame.zoom = 1.2 + 0.002 * i;
    frame.focus_x = 0.5;
    frame.focus_y = 0.5;
    frame.camera_scale = 1;
    const double x = 0.3 + 0.005 * i;
    frame.cursor = JobFrame::Cursor{x, 0.4, 1, 1, "arrow"};
    frame.trail = pellix_bridge::exporting::job::JobPoint{x - 0.04, 0.38};
    frame.ripples = {{x, 0.4, i / static_cast<double>(overlay_frames)}};
    frame.loupe = 1.5;
    frame.loupe_x = 0.6;
    frame.loupe_y = 0.6;
    if (blur)
        frame.masks = {{"blur", blur_rect, 1}};
    return frame;
}

ExportJob overlay_job()
{
    ExportJob job = bench_job(false);
    job.style.cursor = {true, 1, true, true, std::nullopt};
    return job;
}

enum class Overlays { None, Drawn, DrawnWithBlur };

// Ours: the compositor with its overlays and their caches; without them, the same frames' cost.
void composite_overlays(benchmark::State& state, Overlays overlays)
{
    const bool blur = overlays == Overlays::DrawnWithBlur;
    std::optional<ffmpeg::VideoReader> reader = open_movie();
    auto decoded = reader ? reader->next() : pellix_core::Result<std::optional<ffmpeg::VideoFrame>>{};
    const auto planes = decoded && *decoded ? compositor::planar_view(**decoded) : std::nullopt;
    if (!planes) {
        state.SkipWithError("cannot read the movie");
        return;
    }
    const ExportJob job = overlays == Overlays::None ? bench_job(false) : overlay_job();
    std::vector<JobFrame> frames;
    for (int i = 0; i < overlay_frames; ++i)
        frames.push_back(overlay_frame(i, blur));
    if (overlays == Overlays::None) {
        for (JobFrame& frame : frames) {
            frame.loupe.reset();
            frame.ripples.clear();
        }
    }
    compositor::Compositor drawn(job);
    // The layers every frame shares are drawn once per export, before the first frame; so is the
    // cursor theme read.
    benchmark::DoNotOptimize(drawn.render(frames.back(), &*planes, nullptr, std::nullopt, 0));
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(drawn.render(frames[static_cast<std::size_t>(i++ % overlay_frames)], &*planes, nullptr,
            std::nullopt, 0));
}

// The direct way: the same frame without overlays, then each overlay drawn from nothing.
void composite_overlays_directly(benchmark::State& state, bool blur)
{
    std::optional<ffmpeg::VideoReader> reader = open_movie();
    auto decoded = reader ? reader->next() : pellix_core::Result<std::optional<ffmpeg::VideoFrame>>{};
    const auto planes = decoded && *decoded ? compositor::planar_view(**decoded) : std::nullopt;
    if (!planes) {
        state.SkipWithError("cannot read the movie");
        return;
    }
    const ExportJob job = overlay_job();
    const ExportJob bare = bench_job(false);
    compositor::Compositor drawn(bare);
    benchmark::DoNotOptimize(drawn.render(overlay_frame(0, false), &*planes, nullptr, std::nullopt, 0));
    // The cursor theme is read once, as ours reads it.
    benchmark::DoNotOptimize(pellix_bridge::cursor::cursor_picture(0));
    const compositor::Rect content{content_x, content_y, content_w, content_h};
    compositor::PlacedImage layer;
    compositor::Canvas blurred;
    int i = 0;
    for (auto _ : state) {
        JobFrame frame = overlay_frame(i++ % overlay_frames, false);
        layer.image = drawn.render(frame, &*planes, nullptr, std::nullopt, 0);
        const auto window = compositor::visible_window(planes->width, planes->height, std::nullopt, frame.zoom,
            frame.focus_x, frame.focus_y, content);
        const auto mapping = compositor::overlays::screen_mapping(content, *window, planes->width, planes->height, {});
        compositor::overlays::ScreenOverlays fresh(job.style.cursor, 1920, 1080);
        fresh.draw(layer, frame, mapping, *planes);
        if (blur) {
            blurred = layer.image;
            compositor::gaussian_blur(blurred, 0.025 * content_w, compositor::BlurEdge::Repeat);
            const double left = mapping.x_of(blur_rect.x);
            const double top = mapping.y_of(blur_rect.y);
            const compositor::Rect area{
                left, top, mapping.x_of(blur_rect.x + blur_rect.w) - left, mapping.y_of(blur_rect.y + blur_rect.h) - top};
            for (int y = 0; y < layer.image.height(); ++y)
                for (int x = 0; x < layer.image.width(); ++x) {
                    const double cover
                        = compositor::overlays::rounded_rect_coverage(x, y, area, 0.08 * std::min(area.w, area.h));
                    layer.image.row(y)[x] = compositor::mix(
                        layer.image.row(y)[x], blurred.row(y)[x], static_cast<std::uint32_t>(cover * 256));
                }
        }
        benchmark::DoNotOptimize(layer.image.pixels().data());
    }
}

// A 640 × 480 camera picture of smooth colour, as a webcam's.
const compositor::Planar420Picture& camera_picture()
{
    static const compositor::Planar420Picture picture([] {
        pellix_bridge::platform::pictures::Picture rgb{640, 480, std::vector<std::uint8_t>(640 * 480 * 3)};
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                std::uint8_t* p = rgb.rgb.data() + (static_cast<std::size_t>(y) * 640 + x) * 3;
                p[0] = static_cast<std::uint8_t>(x * 255 / 639);
                p[1] = static_cast<std::uint8_t>(y * 255 / 479);
                p[2] = static_cast<std::uint8_t>(128 + (x - y) / 8);
            }
        return rgb;
    }());
    return picture;
}

constexpr const char* caption_text = "Here is how the export panel\nputs captions on the video";

// The typical style's camera, captions and keys on the bench job.
ExportJob layered_job()
{
    ExportJob job = bench_job(false);
    job.style.camera = pellix_bridge::exporting::job::JobStyle::Camera{
        true, "circle", 0.25, "bottomRight", true, std::nullopt, 0.2, 0.1, 0.1, 0.2, 0.3};
    job.style.captions = pellix_bridge::exporting::job::JobStyle::Captions{"pill", 1, "bottom", true};
    job.style.keys = pellix_bridge::exporting::job::JobStyle::Keys{true, 1, "bottom"};
    for (JobFrame& frame : job.frames) {
        frame.keys = JobFrame::Keys{"⌘⇧4", 1};
        frame.face_x = 0.45;
        frame.face_y = 0.4;
    }
    return job;
}

// A cue of two seconds: 60 frames, its highlighted word moving on every few frames.
double cue_progress(std::int64_t frame)
{
    return static_cast<double>(frame % 60) / 60;
}

void composite_with_layers(benchmark::State& state)
{
    std::optional<ffmpeg::VideoReader> reader = open_movie();
    auto decoded = reader ? reader->next() : pellix_core::Result<std::optional<ffmpeg::VideoFrame>>{};
    const auto planes = decoded && *decoded ? compositor::planar_view(**decoded) : std::nullopt;
    if (!planes) {
        state.SkipWithError("cannot read the movie");
        return;
    }
    const ExportJob job = layered_job();
    compositor::Compositor drawn(job);
    const compositor::PlanarImage camera = camera_picture().view();
    const JobFrame& frame = job.frames[125];
    // The fonts load with the first text of an export, before the first frame.
    benchmark::DoNotOptimize(drawn.render(frame, &*planes, &camera, "First", 0));
    std::int64_t index = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(drawn.render(frame, &*planes, &camera, caption_text, cue_progress(index++)));
}

// The three layers over a copy of a finished frame: as drawn (shapes and text blocks reused while
// they repeat) or as the per-frame form (text set and the bubble's shadow blurred every frame).
enum class LayerForm { Reused, EveryFrame };

void three_layers(benchmark::State& state, LayerForm form)
{
    const ExportJob job = layered_job();
    compositor::Compositor base_drawer(job);
    const compositor::Canvas base = base_drawer.render(job.frames[0], nullptr, nullptr, std::nullopt, 0);
    const compositor::PlanarImage camera = camera_picture().view();
    const auto& style = *job.style.camera;
    const JobFrame& frame = job.frames[125];
    compositor::camera::CameraLayer camera_layer;
    compositor::text::TextLayers text_layers(job);
    const compositor::text::FontSet fonts = compositor::text::FontSet::load(compositor::text::inter_font_folder);
    const compositor::text::CaptionLook look = compositor::text::caption_look(&*job.style.captions, 1920, 1080);
    compositor::Canvas canvas = base;
    compositor::camera::CameraScratch scratch;
    text_layers.draw_caption(canvas, "First", 0);
    std::int64_t index = 0;
    for (auto _ : state) {
        std::copy(base.pixels().begin(), base.pixels().end(), canvas.pixels().begin());
        const double progress = cue_progress(index++);
        if (form == LayerForm::Reused) {
            camera_layer.draw_bubble(canvas, camera, style, frame, content_y);
            const std::optional<double> caption_top = text_layers.draw_caption(canvas, caption_text, progress);
            text_layers.draw_keys(canvas, *frame.keys, caption_top);
            benchmark::DoNotOptimize(canvas.pixels().data());
            continue;
        }
        const auto bubble = compositor::camera::place_bubble(1920, 1080, content_y, style, 1, std::nullopt);
        const auto shapes = compositor::camera::bubble_shapes(bubble->square.w, bubble->corner_fraction);
        const compositor::Rect crop = compositor::camera::face_square(640, 480, 0.45, 0.4);
        compositor::PlacedImage* picture = compositor::camera::camera_picture(camera,
            {640 - crop.max_x(), crop.y, crop.w, crop.h}, true, bubble->square, compositor::camera::grades_of(&style),
            scratch);
        if (picture != nullptr && shapes.mask && shapes.under) {
            compositor::camera::clip_to_mask(*picture,
                {shapes.mask->image, shapes.mask->x + picture->x, shapes.mask->y + picture->y});
            compositor::composite_over(canvas,
                {shapes.under->image, shapes.under->x + picture->x, shapes.under->y + picture->y});
            compositor::composite_over(canvas, *picture);
        }
        const std::size_t word = compositor::text::highlighted_word_index(caption_text, progress);
        const auto caption = compositor::text::caption_block(fonts, look, caption_text, word, 108, 864, 1920, 1080);
        if (caption.image)
            compositor::composite_over(canvas, *caption.image);
        const auto badge = compositor::text::keys_badge(fonts, *job.style.keys, "⌘⇧4", 108, 864, 1920, 1080, caption.top);
        if (badge)
            compositor::composite_over(canvas, *badge);
        benchmark::DoNotOptimize(canvas.pixels().data());
    }
}

void frame_copy_alone(benchmark::State& state)
{
    const ExportJob job = bench_job(false);
    compositor::Compositor base_drawer(job);
    const compositor::Canvas base = base_drawer.render(job.frames[0], nullptr, nullptr, std::nullopt, 0);
    compositor::Canvas canvas = base;
    for (auto _ : state) {
        std::copy(base.pixels().begin(), base.pixels().end(), canvas.pixels().begin());
        benchmark::DoNotOptimize(canvas.pixels().data());
    }
}

BENCHMARK(decode_and_composite)
    ->Name("decode_and_composite/20s_1080p30_one_thread")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(filter_graph_peer)
    ->Name("ffmpeg_filter_graph/20s_1080p30_one_thread")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(composite_alone, plain, false)->Name("composite_one_frame/1080p")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(composite_alone, device, true)
    ->Name("composite_one_frame/1080p_device_frame")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(composite_overlays, none, Overlays::None)
    ->Name("composite_overlays/1080p_the_same_frames_without")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(composite_overlays, plain, Overlays::Drawn)
    ->Name("composite_overlays/1080p_cursor_ghosts_ring_loupe")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(composite_overlays_directly, plain, false)
    ->Name("overlays_drawn_directly/1080p_cursor_ghosts_ring_loupe")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(composite_overlays, blur, Overlays::DrawnWithBlur)
    ->Name("composite_overlays/1080p_with_blur_mask")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(composite_overlays_directly, blur, true)
    ->Name("overlays_drawn_directly/1080p_with_blur_mask")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(composite_with_layers)
    ->Name("composite_one_frame/1080p_camera_caption_keys")
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(frame_copy_alone)->Name("three_layers/1080p_frame_copy_alone")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(three_layers, reused, LayerForm::Reused)
    ->Name("three_layers/1080p_as_drawn")
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(three_layers, every_frame, LayerForm::EveryFrame)
    ->Name("three_layers/1080p_set_and_blurred_every_frame")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::optional<pellix_testing::ScratchFolder> scratch;
    if (const char* kept = std::getenv("PELLIX_COMPOSITOR_BENCH_DIR"))
        shared().folder = kept;
    else
        shared().folder = scratch.emplace().path();
    std::filesystem::create_directories(shared().folder);
    shared().movie = shared().folder / "screen-20s-1080p30.mp4";
    if (!std::filesystem::exists(shared().movie)) {
        std::fprintf(stderr, "making the 20-second screen movie…\n");
        if (const std::string failed = make_movie(shared().movie); !failed.empty()) {
            std::fprintf(stderr, "could not make the movie: %s\n", failed.c_str());
            return 1;
        }
    }
    shared().job = bench_job(false);
    if (!write_peer_pictures()) {
        std::fprintf(stderr, "could not draw the peer's pictures\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
