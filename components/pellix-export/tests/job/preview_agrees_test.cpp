// The editor's preview and the export put the pointer in the same place: a job built from a
// motion plan, exported by the media module (pellix-export-tool job), and the exported movie
// decoded to find the pointer's dot at known times, between the plan's entries as well as on them.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job/scene.hpp"
#include "pellix_export/job/job_text.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_export::job {
namespace {

namespace editor = pellix_core::domain::editor;

struct Point {
    double x = 0;
    double y = 0;
};

// Where the pointer moves in the preview: across and down the recording in two seconds.
Point pointer_at(double i)
{
    return {0.2 + 0.6 * i / 60.0, 0.3 + 0.4 * i / 60.0};
}

TEST(PreviewAndExport, PointerWhereThePreviewPutsIt)
{
    pellix_testing::ScratchFolder folder;
    const std::string recording = (folder.path() / "recording.mp4").string();
    const auto made = pellix_testing::run_program({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
        "color=c=0x808080:s=640x360:r=30:d=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
        recording});
    ASSERT_EQ(made.exit_code, 0) << made.errors;

    Scene scene;
    scene.width = 640;
    scene.height = 360;
    scene.camera.reset();
    scene.tracks.clear();
    scene.settings.resolution = pellix_core::domain::exporting::ExportResolution::P720;
    scene.project.segments = {{0, 2000, 1}};
    // Padding moves the recording off the canvas's corner, so the content's place counts too.
    scene.project.style.padding = 0.1;
    // The dot's centre is the pointer's point, whatever cursor theme the machine has.
    scene.project.style.cursor.visible = true;
    scene.project.style.cursor.look = editor::CursorLook::Dot;
    scene.samples.frames.clear();
    for (std::uint32_t i = 0; i <= 60; ++i) {
        editor::FrameSample& s = scene.samples.frames.emplace_back();
        s.t = i * 33;
        const Point p = pointer_at(i);
        s.cursor = editor::CursorSample{p.x, p.y, 1, 1, "arrow"};
    }
    JobInputs inputs = scene.inputs();
    inputs.media_path = recording;
    inputs.output_path = (folder.path() / "export.mp4").string();
    const auto job = build_export_job(inputs);
    ASSERT_TRUE(job) << job.error().display();
    const auto text = export_job_text(*job);
    ASSERT_TRUE(text);
    pellix_testing::write_content(folder.path() / "job.json", *text);
    const auto exported
        = pellix_testing::run_program({PELLIX_EXPORT_TOOL, "job", (folder.path() / "job.json").string()});
    ASSERT_EQ(exported.exit_code, 0) << exported.errors << exported.output;

    const auto decoded = pellix_testing::run_program({"ffmpeg", "-v", "error", "-nostdin", "-i", inputs.output_path,
        "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
    ASSERT_GT(job->layout.x, 0);
    ASSERT_GT(job->layout.y, 0);
    const int width = static_cast<int>(job->layout.width);
    const int height = static_cast<int>(job->layout.height);
    const std::size_t frame_bytes = static_cast<std::size_t>(width) * height;
    ASSERT_GE(decoded.output.size(), frame_bytes * 55);

    for (const std::size_t k : {3u, 15u, 27u, 39u, 51u}) {
        SCOPED_TRACE(k);
        // The preview's pointer at the frame's recording time (the whole recording kept at speed 1,
        // so output time): between the plan's entries, which lie on one straight line, it moves
        // evenly. On the canvas at zoom 1 the whole recording fills the content rectangle.
        const double t = k * 1000.0 / 30;
        const double entry = t / scene.samples.interval_ms;
        ASSERT_LT(entry, 60);
        const Point cursor = pointer_at(entry);
        const double expected_x = job->layout.x + job->layout.w * cursor.x;
        const double expected_y = job->layout.y + job->layout.h * cursor.y;
        // The dot's dark middle in the exported frame, within the content.
        const auto* luma = reinterpret_cast<const std::uint8_t*>(decoded.output.data()) + k * frame_bytes;
        double sum_x = 0;
        double sum_y = 0;
        int count = 0;
        for (int y = static_cast<int>(job->layout.y) + 4; y < static_cast<int>(job->layout.y + job->layout.h) - 4; ++y)
            for (int x = static_cast<int>(job->layout.x) + 4; x < static_cast<int>(job->layout.x + job->layout.w) - 4;
                 ++x)
                if (luma[static_cast<std::size_t>(y) * width + x] < 50) {
                    sum_x += x + 0.5;
                    sum_y += y + 0.5;
                    ++count;
                }
        ASSERT_GT(count, 20);
        EXPECT_NEAR(sum_x / count, expected_x, 2);
        EXPECT_NEAR(sum_y / count, expected_y, 2);
    }
}

} // namespace
} // namespace pellix_export::job
