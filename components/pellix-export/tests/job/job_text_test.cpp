// The job text: the golden job byte for byte, the motion of every frame read back by the module
// bit for bit equal to the preview's look-up, and the module's reader on damaged copies of the
// golden text.

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "export/job/read_export_job.hpp"
#include "job/scene.hpp"
#include "pellix_export/job/job_text.hpp"
#include "pellix_render/motion/frame_samples.hpp"
#include "pellix_render/motion/sample_at.hpp"

namespace pellix_export::job {
namespace {

namespace editor = pellix_core::domain::editor;
namespace transcript = pellix_core::domain::transcript;

// The folder is fixed at compile time. The golden test can also write to this path, and the damage
// test reads its starting text from it.
const std::string golden_path = std::string(PELLIX_EXPORT_TEST_DATA) + "/export_job_golden.json";

// Binary mode keeps line ends as they are, which a comparison byte for byte needs. A file that
// cannot be opened gives an empty string, not an error.
std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A job with every key: a camera, a gradient, masks, a cursor with its trail, ripples, a
// shortcut, ducked music, click sounds and burned-in captions; the style's shadow angle is NaN.
ExportJob golden_job()
{
    Scene scene;
    scene.project.style.background = editor::background::Gradient{"#112233", "#445566", 135};
    // The build leaves this NaN in place, and it turns into null only when the text is written.
    scene.project.style.shadow_angle = std::numeric_limits<double>::quiet_NaN();
    scene.project.style.corner_radius = 0.05;
    scene.project.style.cursor.click_sound = true;
    // The output lasts 50 ms from the first segment and 100 / 2 = 50 ms from the second.
    scene.project.segments = {{0, 50, 1}, {1000, 1100, 2}};
    scene.project.masks = {{0, 40, editor::MaskKind::Blur, {0.1, 0.2, 0.3, 0.4}},
        {1000, 1100, editor::MaskKind::Highlight, {0.5, 0.5, 0.25, 0.25}}};
    scene.project.audio.music = editor::Music{"/r/music.mp3", "music.mp3", 0.8, true};
    scene.tracks = {editor::AudioTrackKind::System, editor::AudioTrackKind::Microphone};
    // 500 lies in the cut and is dropped, while 1050 becomes 50 + 50 / 2 = 75.
    scene.clicks = {20, 500, 1050};
    scene.speech = {{1000, 1100}};
    // The first cue runs across the cut. Its pieces 0 to 50 and 50 to 70 touch in the output and
    // join into one.
    scene.cues = std::vector<transcript::CaptionCue>{
        {0, 1040, transcript::Speaker::You, "first words"}, {1040, 1100, transcript::Speaker::Others, "reply"}};
    scene.samples.frames.clear();
    for (std::uint32_t i = 0; i < 40; ++i) {
        editor::FrameSample& s = scene.samples.frames.emplace_back();
        s.t = i * 33;
        // Steps of 1/8, 1/64 and 1/128 are exact in binary, so these values carry no rounding
        // error into the golden text.
        s.zoom = 1 + i * 0.125;
        s.focus_x = 0.5 - i / 64.0;
        // The first sample has no cursor, so the text covers a frame without one. Frame 1 has one,
        // which TextThatIsNotUtf8FailsTheWrite relies on.
        if (i >= 1)
            s.cursor = editor::CursorSample{0.25 + i / 128.0, 0.75, 0.875, 1, "ibeam"};
        // Sample 30 is at 990 ms, so ripples and keys appear only in the second segment.
        if (i >= 30) {
            s.ripples = {{0.5, 0.5, 0.25}};
            s.keys = editor::KeySample{"Ctrl+S", 0.5};
        }
    }
    auto job = build_export_job(scene.inputs());
    EXPECT_TRUE(job);
    // An empty job lets the calling test fail on its own checks instead of dereferencing an error.
    return job ? std::move(*job) : ExportJob{};
}

TEST(JobText, GoldenJobByteForByte)
{
    auto text = export_job_text(golden_job());
    ASSERT_TRUE(text) << text.error().display();
    // With the variable set, the golden file is replaced before it is read, so the comparison
    // below then passes on whatever was just written.
    if (std::getenv("PELLIX_UPDATE_GOLDEN"))
        std::ofstream(golden_path, std::ios::binary) << *text;
    EXPECT_EQ(*text, read_text(golden_path));
    // The NaN is null, and the text reads.
    EXPECT_NE(text->find(R"("shadowAngle":null)"), std::string::npos);
    EXPECT_TRUE(pellix_bridge::exporting::job::read_export_job(*text));
}

TEST(JobText, TextThatIsNotUtf8FailsTheWrite)
{
    ExportJob job = golden_job();
    job.frames[1].motion.cursor->kind = "\xff";
    auto text = export_job_text(job);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), pellix_core::ErrorKind::Serialization);
}

// Stricter than ==, since 0.0 and -0.0 differ here, while two NaNs with the same bits are equal.
bool same_bits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The motion plan of a made-up recording: a pointer circling and clicking for 20 s, zoomed twice.
editor::PreviewPlan generated_plan(editor::EditorProject& project)
{
    std::vector<pellix_render::tracks::CursorEvent> events;
    std::vector<pellix_render::zoom::CursorClick> clicks;
    // 2000 is a multiple of 16, so the steps land exactly on each click time, from 0 to 20'000.
    for (std::uint32_t t = 0; t <= 20'000; t += 16) {
        const double angle = t / 700.0;
        const bool pressed = t % 2000 < 120;
        events.push_back({t, 0.5 + 0.3 * std::cos(angle), 0.5 + 0.25 * std::sin(angle * 1.3), pressed,
            t < 9000 ? "arrow" : "pointer"});
        if (t % 2000 == 0)
            clicks.push_back({events.back().x, events.back().y, t});
    }
    // One zoom follows the cursor and the other stays on a fixed point. The regions and cursor
    // settings are written into the caller's project, so the export job built from it later has
    // them too.
    project.zoom.regions = {{2000, 6000, 2, editor::zoom_focus::Cursor{}, false},
        {11'000, 15'000, 1.8, editor::zoom_focus::Point{0.3, 0.6}, true}};
    project.style.cursor.smoothing = 0.6;
    project.style.cursor.click_effect = true;
    pellix_render::motion::MotionInputs inputs;
    inputs.duration_ms = 20'000;
    inputs.project = &project;
    inputs.events = events;
    inputs.clicks = clicks;
    auto plan = pellix_render::motion::plan_motion(inputs);
    EXPECT_TRUE(plan) << plan.error().display();
    return plan ? std::move(*plan) : editor::PreviewPlan{};
}

TEST(JobText, EveryFramesMotionReadBackEqualsThePreviewLookUpBitForBit)
{
    Scene scene;
    scene.project.segments = {{0, 20'000, 1}};
    scene.samples = generated_plan(scene.project);
    ASSERT_GT(scene.samples.frames.size(), 500u);
    // The plan is made over the whole recording and the cuts are set only afterwards, because
    // samples are looked up by recording time. The edit lasts 6500 / 1.5 + 10'000 / 0.75, about
    // 17'667 ms, which is about 1060 frames at 60 fps.
    scene.project.segments = {{500, 7000, 1.5}, {9000, 19'000, 0.75}};
    scene.settings.fps = 60;
    auto job = build_export_job(scene.inputs());
    ASSERT_TRUE(job);
    auto text = export_job_text(*job);
    ASSERT_TRUE(text);
    auto read = pellix_bridge::exporting::job::read_export_job(*text);
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_EQ(read->frames.size(), job->frames.size());

    std::size_t with_cursor = 0;
    std::size_t zoomed = 0;
    for (const auto& frame : read->frames) {
        // Looked up with the time read back from the text, so the comparison covers the path from
        // the plan through the job and its text.
        const editor::FrameSample s = pellix_render::motion::sample_at(scene.samples, frame.t);
        SCOPED_TRACE(frame.t);
        // Fatal, so the first frame that differs ends the test, and the trace gives its recording
        // time.
        ASSERT_TRUE(same_bits(frame.zoom, s.zoom));
        ASSERT_TRUE(same_bits(frame.focus_x, s.focus_x));
        ASSERT_TRUE(same_bits(frame.focus_y, s.focus_y));
        ASSERT_TRUE(same_bits(frame.camera_scale, s.camera_scale));
        ASSERT_TRUE(same_bits(*frame.camera_flip, s.camera_flip));
        ASSERT_TRUE(same_bits(*frame.face_x, s.face_x));
        ASSERT_TRUE(same_bits(*frame.face_y, s.face_y));
        ASSERT_TRUE(same_bits(*frame.loupe, s.loupe));
        ASSERT_TRUE(same_bits(*frame.loupe_x, s.loupe_x));
        ASSERT_TRUE(same_bits(*frame.loupe_y, s.loupe_y));
        ASSERT_EQ(frame.cursor.has_value(), s.cursor.has_value());
        if (s.cursor) {
            ++with_cursor;
            ASSERT_TRUE(same_bits(frame.cursor->x, s.cursor->x));
            ASSERT_TRUE(same_bits(frame.cursor->y, s.cursor->y));
            ASSERT_TRUE(same_bits(frame.cursor->scale, s.cursor->scale));
            ASSERT_TRUE(same_bits(frame.cursor->opacity, s.cursor->opacity));
            ASSERT_EQ(frame.cursor->kind, s.cursor->kind);
        }
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(frame.ripples.size(), s.ripples.size());
        for (std::size_t i = 0; i < s.ripples.size(); ++i) {
            ASSERT_TRUE(same_bits(frame.ripples[i].x, s.ripples[i].x));
            ASSERT_TRUE(same_bits(frame.ripples[i].progress, s.ripples[i].progress));
        }
        ASSERT_EQ(frame.keys.has_value(), s.keys.has_value());
        if (s.zoom != 1 || s.loupe != 1)
            ++zoomed;
    }
    // The plan is not trivially constant: the comparison saw cursors and zooms.
    EXPECT_GT(with_cursor, read->frames.size() / 2);
    EXPECT_GT(zoomed, 100u);
}

TEST(JobText, DamagedCopiesOfTheGoldenJobGiveAJobOrAnError)
{
    const std::string golden = read_text(golden_path);
    ASSERT_FALSE(golden.empty());
    // A fixed seed makes the same damaged copies on each run, so a failure can be repeated.
    std::mt19937 random(20261216);
    std::size_t read = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = golden;
        const int edits = 1 + static_cast<int>(random() % 4);
        // An earlier edit may have emptied the text, and the modulo below would then divide by
        // zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text.resize(at);
                break;
            case 1:
                // The erase stops at the end of the text when fewer characters are left than asked
                // for.
                text.erase(at, 1 + random() % 64);
                break;
            case 2:
                text[at] = static_cast<char>(text[at] ^ (1u << (random() % 8)));
                break;
            default:
                // Picks one of 13 characters that have a meaning in JSON's structure, numbers or
                // escapes, so the damage often hits the grammar.
                text[at] = "{}[],:\"0-.e\\n"[random() % 13];
                break;
            }
        }
        // Either result is accepted, but an error must carry a message, and a throw or a crash
        // fails the test.
        auto job = pellix_bridge::exporting::job::read_export_job(text);
        if (job) {
            ++read;
            continue;
        }
        ASSERT_FALSE(job.error().message().empty());
    }
    // Some edits land where the reader does not look (unread keys, digits of numbers).
    EXPECT_GT(read, 0u);
}

} // namespace
} // namespace pellix_export::job
