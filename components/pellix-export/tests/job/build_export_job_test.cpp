// Building the export job: output geometry, bit rate, the frames of the edited timeline, the
// audio edit list with click sounds and music ducking, and what bad segments and samples become.
// Every job built is also written and read back by the media module's reader, whole.

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "export/job/read_export_job.hpp"
#include "job/module_form.hpp"
#include "job/scene.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_export/job/job_text.hpp"

namespace pellix_export::job {
namespace {

namespace editor = pellix_core::domain::editor;
namespace exporting = pellix_core::domain::exporting;

// Where the recording's picture lies in the output, in output pixels from the top left corner. In
// the vertical row a picture 607.5 high is centred in 1920, which puts y at (1920 - 607.5) / 2 =
// 656.25.
struct Placement {
    double x, y, w, h, pad;
};

// A field left unset is not checked, so a row names only what it is about. Designated initialisers
// must follow the order of declaration, so moving a field here can stop rows from compiling.
struct Expect {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size = {};
    std::optional<std::uint32_t> fps = {};
    std::optional<std::uint64_t> bitrate = {};
    std::optional<Placement> layout = {};
    std::optional<std::size_t> frames = {};
    // Frame index and its recording time.
    std::vector<std::pair<std::size_t, std::uint32_t>> frame_t = {};
    std::optional<bool> has_audio = {};
    // The length on the edited timeline, as the audio states it. Wanting this or another detail of
    // the audio also demands that the job has audio.
    std::optional<double> duration_ms = {};
    // One speed for each segment that is kept, so the length of the list also shows which segments
    // were left out.
    std::optional<std::vector<double>> audio_speeds = {};
    std::optional<std::vector<double>> clicks = {};
    // None: no music in the audio.
    std::optional<std::optional<double>> music_volume = {};
    // An empty list means music without gains, while an unset field means the gains are not looked
    // at.
    std::optional<std::vector<double>> duck_gains = {};
    // Frame index and the opacity of the one mask, or none when it is not shown.
    std::vector<std::pair<std::size_t, std::optional<double>>> mask_opacity = {};
    // When set, the build must fail with exactly this text and the other fields are ignored. For
    // example, 4'000'000'000 ms at speed 0 is read at 0.01 and would last 400'000'000'000 ms.
    std::optional<std::string> error = {};
};

// A row changes a fresh default scene. The change is a plain function pointer, so its lambda
// cannot capture anything.
struct Case {
    const char* name;
    void (*arrange)(Scene&);
    Expect want;
};

void music(Scene& s, double volume, bool duck)
{
    s.project.audio.music = editor::Music{"/r/music.mp3", "music.mp3", volume, duck};
}

// Built on the first call and shared by two tests. Rows don't affect each other, since each run of
// a row arranges a scene of its own.
const std::vector<Case>& cases()
{
    // The standard bit rate works out as 0.06 bits per pixel: 1920 * 1080 * 30 * 0.06 = 3'732'480.
    // Padding is a share of the canvas width: at 0.1 the canvas is 1920 / 0.8 = 2400 wide, and the
    // same 240 on each side makes it 1560 high. At speed 2 the expected frame times come from
    // output times in whole milliseconds: frame 1 is at 33, so 66, and frame 149 at 4967, so 9934.
    static const std::vector<Case> table{
        // Geometry and bit rate.
        {"1920x1080 full crop, no padding, auto, 1080p, 30 fps, standard", [](Scene&) {},
            {.size = {{1920, 1080}}, .fps = 30, .bitrate = 3'732'480, .layout = Placement{0, 0, 1920, 1080, 0}}},
        {"padding 0.1 makes a 2400x1560 canvas, shown at 1662x1080", [](Scene& s) { s.project.style.padding = 0.1; },
            {.size = {{1662, 1080}},
                .layout = Placement{(1662 - 1920 * 1080.0 / 1560) / 2, (1080 - 1080 * 1080.0 / 1560) / 2, 1920 * 1080.0 / 1560,
                    1080 * 1080.0 / 1560, (1080 - 1080 * 1080.0 / 1560) / 2}}},
        {"padding past 0.3 is 0.3", [](Scene& s) { s.project.style.padding = 0.9; },
            {.size = {{1310, 1080}}}},
        {"vertical 1080 is 1080 wide", [](Scene& s) { s.project.style.aspect = editor::AspectRatio::Vertical; },
            {.size = {{1080, 1920}}, .layout = Placement{0, 656.25, 1080, 607.5, 0}}},
        {"GIF: 540 on the shorter side, at most 15 fps, no audio, the bit-rate floor",
            [](Scene& s) {
                // The 2160 resolution and the 60 fps asked for both give way to the GIF limits. At
                // 0.06 bits per pixel, 960 * 540 * 15 would give 466'560, so the floor of
                // 2'000'000 applies.
                s.settings.format = exporting::ExportFormat::Gif;
                s.settings.resolution = exporting::ExportResolution::P2160;
                s.settings.fps = 60;
                // Click sounds and music are both switched on, so it is the format alone that
                // leaves the audio out.
                s.project.style.cursor.click_sound = true;
                s.clicks = {100};
                music(s, 0.5, false);
            },
            {.size = {{960, 540}}, .fps = 15, .bitrate = 2'000'000, .frames = 150, .has_audio = false}},
        {"source size of a 3840x2400 canvas is limited to 2160",
            [](Scene& s) {
                // Both sides shrink by the same 0.9, from 3840x2400 to 3456x2160.
                s.width = 3840;
                s.height = 2400;
                s.settings.resolution = exporting::ExportResolution::Source;
            },
            {.size = {{3456, 2160}}}},
        {"5120x2160 at 60 fps max meets the bit-rate cap",
            [](Scene& s) {
                // At 0.25 bits per pixel, 5120 * 2160 * 60 comes to 165'888'000, which is cut to
                // 150'000'000.
                s.width = 5120;
                s.height = 2160;
                s.settings.resolution = exporting::ExportResolution::P2160;
                s.settings.fps = 60;
                s.settings.quality = exporting::ExportQuality::Max;
            },
            {.size = {{5120, 2160}}, .bitrate = 150'000'000}},
        {"3840x2160 at 60 fps max stays under the cap",
            [](Scene& s) {
                // The same 0.25 gives 3840 * 2160 * 60 * 0.25 = 124'416'000, so the cap does not
                // apply.
                s.width = 3840;
                s.height = 2160;
                s.settings.resolution = exporting::ExportResolution::P2160;
                s.settings.fps = 60;
                s.settings.quality = exporting::ExportQuality::Max;
            },
            {.size = {{3840, 2160}}, .bitrate = 124'416'000}},
        {"frame rate 0 is 1", [](Scene& s) { s.settings.fps = 0; }, {.fps = 1, .frames = 10}},
        // The edited timeline.
        {"one segment at speed 2: T 5000, N 150, frame 1 at 66", [](Scene& s) { s.project.segments = {{0, 10'000, 2}}; },
            {.frames = 150, .frame_t = {{0, 0}, {1, 66}, {149, 9934}}, .duration_ms = 5000}},
        {"a cut: output 1000 is recording 3000, a click in the cut is dropped and 3500 becomes 1500",
            [](Scene& s) {
                // At 1 fps the second frame falls exactly on the join at output 1000 and belongs
                // to the segment that starts there, so it shows 3000 and not 1000.
                s.project.segments = {{0, 1000, 1}, {3000, 4000, 1}};
                s.settings.fps = 1;
                s.project.style.cursor.click_sound = true;
                // The click at 3500 is 500 into the second segment, so 1000 + 500 = 1500. The one
                // at 4500 lies past the last segment and is dropped like the one in the cut.
                s.clicks = {2000, 3500, 4500};
            },
            {.frames = 2, .frame_t = {{0, 0}, {1, 3000}}, .clicks = std::vector<double>{1500}}},
        {"an empty edit still has one frame at 0", [](Scene& s) { s.project.segments.clear(); },
            {.frames = 1, .frame_t = {{0, 0}}, .duration_ms = 0}},
        // Music.
        {"T 250 without speech: three gains of 1",
            [](Scene& s) {
                s.project.segments = {{0, 250, 1}};
                music(s, 0.5, true);
            },
            {.music_volume = 0.5, .duck_gains = std::vector<double>{1, 1, 1}}},
        {"T 250 with speech throughout",
            [](Scene& s) {
                s.project.segments = {{0, 250, 1}};
                // Speech covers the whole edit, so each gain goes half of the remaining way down
                // to 0.25: from 1 to 0.625, 0.4375 and 0.34375, kept to three decimals. The
                // music's volume stays a separate value.
                s.speech = {{0, 10'000}};
                music(s, 0.5, true);
            },
            {.duck_gains = std::vector<double>{0.625, 0.438, 0.344}}},
        {"music not ducked has no gains", [](Scene& s) { music(s, 0.5, false); },
            {.music_volume = 0.5, .duck_gains = std::vector<double>{}}},
        {"music at volume 0 is left out", [](Scene& s) { music(s, 0, true); },
            {.has_audio = true, .music_volume = std::optional<double>{}}},
        {"music at volume 1.7 plays at 1", [](Scene& s) { music(s, 1.7, false); }, {.music_volume = 1}},
        // Click sounds and when there is nothing to hear.
        {"click sound off gives no clicks", [](Scene& s) { s.clicks = {500}; },
            {.has_audio = true, .clicks = std::vector<double>{}}},
        {"no tracks, no music, no click sounds: no audio", [](Scene& s) { s.tracks.clear(); }, {.has_audio = false}},
        {"click sounds alone make audio",
            [](Scene& s) {
                // Without tracks or music, the click sounds are the only reason for the job to
                // have audio.
                s.tracks.clear();
                s.project.style.cursor.click_sound = true;
                s.clicks = {500};
            },
            {.has_audio = true, .clicks = std::vector<double>{500}}},
        // Masks fade over 200 ms on either side.
        {"a mask from 1000 to 2000",
            [](Scene& s) {
                s.project.segments = {{0, 3000, 1}};
                // At 10 fps a frame's index times 100 is its time. Frame 9, at 900, is halfway
                // through the fade from 800 to 1000 and frame 21, at 2100, halfway through the one
                // from 2000 to 2200; at 800 and 2200 the mask is gone from the list.
                s.settings.fps = 10;
                s.project.masks = {{1000, 2000, editor::MaskKind::Highlight, {0.1, 0.2, 0.3, 0.4}}};
            },
            {.mask_opacity = {{8, std::nullopt}, {9, 0.5}, {15, 1.0}, {21, 0.5}, {22, std::nullopt}}}},
        // Bad segments: one rule for every part of the export.
        {"speed 0 counts as 0.01", [](Scene& s) { s.project.segments = {{0, 1000, 0}}; },
            {.frames = 3000, .frame_t = {{1, 0}, {3, 1}}, .duration_ms = 100'000, .audio_speeds = std::vector<double>{0.01}}},
        {"speed -1 counts as 0.01", [](Scene& s) { s.project.segments = {{0, 1000, -1}}; },
            {.frames = 3000, .duration_ms = 100'000, .audio_speeds = std::vector<double>{0.01}}},
        {"speed NaN counts as 0.01",
            [](Scene& s) { s.project.segments = {{0, 1000, std::numeric_limits<double>::quiet_NaN()}}; },
            {.frames = 3000, .duration_ms = 100'000, .audio_speeds = std::vector<double>{0.01}}},
        {"an inverted segment is left out",
            [](Scene& s) {
                // The first segment is inverted and the last is empty, so only 0 to 1000 is left.
                // The click at 3000 lies between the inverted segment's ends and must still be
                // dropped.
                s.project.segments = {{5000, 1000, 1}, {0, 1000, 1}, {2000, 2000, 1}};
                s.project.style.cursor.click_sound = true;
                s.clicks = {3000, 500};
            },
            {.frames = 30, .duration_ms = 1000, .audio_speeds = std::vector<double>{1}, .clicks = std::vector<double>{500}}},
        {"a 30 h edit is refused", [](Scene& s) { s.project.segments = {{0, 108'000'000, 1}}; },
            {.error = "invalid input: the edited video is too long"}},
        {"a 4e9 ms segment at speed 0 is refused", [](Scene& s) { s.project.segments = {{0, 4'000'000'000u, 0}}; },
            {.error = "invalid input: the edited video is too long"}},
        {"a source without a size is refused", [](Scene& s) { s.width = 0; },
            {.error = "invalid input: the recording has no picture size"}},
    };
    return table;
}

// Compares the fields the row sets, first the picture and the frames, then the audio. A failed
// ASSERT leaves only this function, so check_masks still runs afterwards.
void check(const Expect& want, const ExportJob& job)
{
    if (want.size) {
        EXPECT_EQ(std::pair(job.layout.width, job.layout.height), *want.size);
    }
    if (want.fps) {
        EXPECT_EQ(job.fps, *want.fps);
    }
    if (want.bitrate) {
        EXPECT_EQ(job.bitrate, *want.bitrate);
    }
    if (want.layout) {
        // A tolerance is needed because the table's formulas may round differently in the last
        // bits than the steps of the build.
        EXPECT_NEAR(job.layout.x, want.layout->x, 1e-9);
        EXPECT_NEAR(job.layout.y, want.layout->y, 1e-9);
        EXPECT_NEAR(job.layout.w, want.layout->w, 1e-9);
        EXPECT_NEAR(job.layout.h, want.layout->h, 1e-9);
        EXPECT_NEAR(job.layout.pad, want.layout->pad, 1e-9);
    }
    if (want.frames) {
        EXPECT_EQ(job.frames.size(), *want.frames);
    }
    for (const auto& [index, t] : want.frame_t) {
        ASSERT_LT(index, job.frames.size());
        // The frame holds its time in the recording, not its time in the output.
        EXPECT_EQ(job.frames[index].motion.t, t) << "frame " << index;
    }
    if (want.has_audio) {
        EXPECT_EQ(job.audio.has_value(), *want.has_audio);
    }
    // A row that wants no audio details stops here, because its job may have no audio and the code
    // below dereferences it.
    const bool wants_audio = want.duration_ms || want.audio_speeds || want.clicks || want.music_volume || want.duck_gains;
    if (!wants_audio)
        return;
    ASSERT_TRUE(job.audio);
    if (want.duration_ms) {
        EXPECT_EQ(job.audio->duration_ms, *want.duration_ms);
    }
    if (want.audio_speeds) {
        std::vector<double> speeds;
        for (const auto& segment : job.audio->segments)
            speeds.push_back(segment.speed);
        EXPECT_EQ(speeds, *want.audio_speeds);
    }
    if (want.clicks) {
        EXPECT_EQ(job.audio->clicks, *want.clicks);
    }
    // The outer optional says whether to check at all, the inner one whether there is music. A row
    // that expects the music to be left out sets the outer and leaves the inner empty.
    if (want.music_volume) {
        // Fatal, because the double dereference below needs the wanted volume to be there whenever
        // the job has music.
        ASSERT_EQ(job.audio->music.has_value(), want.music_volume->has_value());
        if (job.audio->music) {
            EXPECT_EQ(job.audio->music->volume, **want.music_volume);
        }
    }
    if (want.duck_gains) {
        ASSERT_TRUE(job.audio->music);
        EXPECT_EQ(job.audio->music->duck_gains, *want.duck_gains);
    }
}

// Expects at most one mask in a frame, with the kind and rectangle of the table's single mask row.
// Other rows list no mask frames and pass through unchecked.
void check_masks(const Expect& want, const ExportJob& job)
{
    for (const auto& [index, opacity] : want.mask_opacity) {
        ASSERT_LT(index, job.frames.size());
        const auto& masks = job.frames[index].masks;
        // A fully faded mask must be missing from the frame, not present with opacity 0.
        ASSERT_EQ(masks.size(), opacity ? 1u : 0u) << "frame " << index;
        if (opacity) {
            EXPECT_DOUBLE_EQ(masks[0].opacity, *opacity) << "frame " << index;
            EXPECT_EQ(masks[0].kind, editor::MaskKind::Highlight);
            EXPECT_EQ(masks[0].rect, (editor::Crop{0.1, 0.2, 0.3, 0.4}));
        }
    }
}

TEST(BuildExportJob, EdgeCasesOfGeometryTimelineAudioAndMasks)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.arrange(scene);
        auto job = build_export_job(scene.inputs());
        if (c.want.error) {
            ASSERT_FALSE(job);
            EXPECT_EQ(job.error().display(), *c.want.error);
            // There is no job to look at after an expected failure.
            continue;
        }
        ASSERT_TRUE(job) << job.error().display();
        check(c.want, *job);
        check_masks(c.want, *job);
    }
}

TEST(BuildExportJob, EveryJobOfTheTableReadsBackInTheModuleAsBuilt)
{
    for (const Case& c : cases()) {
        // A refused row has no job to write.
        if (c.want.error)
            continue;
        SCOPED_TRACE(c.name);
        Scene scene;
        c.arrange(scene);
        // The same cue is added to each row, so captions also make the trip through the text and
        // back.
        scene.cues = std::vector<pellix_core::domain::transcript::CaptionCue>{
            {100, 900, pellix_core::domain::transcript::Speaker::You, "a caption"}};
        auto job = build_export_job(scene.inputs());
        ASSERT_TRUE(job);
        auto text = export_job_text(*job);
        ASSERT_TRUE(text) << text.error().display();
        auto read = pellix_bridge::exporting::job::read_export_job(*text);
        ASSERT_TRUE(read) << read.error().message();
        // Compares whole jobs, so a field lost or changed on the way fails even when no row of the
        // table names it. A failure prints no values, only the row's name from the trace.
        EXPECT_TRUE(*read == module_form(*job));
    }
}

TEST(BuildExportJob, SamplesThatAreNotFiniteTakeNeutralValuesWithOneWarning)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Scene scene;
    // 100 ms at the default 30 fps gives the three frames asserted below.
    scene.project.segments = {{0, 100, 1}};
    // Negative but finite, so it is corrected without being counted in the warning.
    scene.project.style.corner_radius = -0.5;
    // Each sample is spoiled in the same way, so it does not matter which of them a frame is
    // looked up from.
    for (auto& s : scene.samples.frames) {
        s.zoom = nan;
        s.focus_x = inf;
        s.face_y = -inf;
        s.loupe = nan;
        s.camera_scale = nan;
        s.cursor = editor::CursorSample{nan, 0.5, nan, 1, "arrow"};
        s.ripples = {{0.5, nan, 0.1}};
    }
    // The sink must be in place before the build, since the warning is logged while the job is
    // built.
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink scoped(sink);
    auto job = build_export_job(scene.inputs());
    ASSERT_TRUE(job);
    ASSERT_EQ(job->frames.size(), 3u);
    for (const JobFrame& frame : job->frames) {
        // Zooms and scales fall back to 1, which changes nothing, the focus and face positions to
        // the middle at 0.5, and the cursor and ripple positions to 0.
        EXPECT_EQ(frame.motion.zoom, 1);
        EXPECT_EQ(frame.motion.focus_x, 0.5);
        EXPECT_EQ(frame.motion.face_y, 0.5);
        EXPECT_EQ(frame.motion.loupe, 1);
        EXPECT_EQ(frame.motion.camera_scale, 1);
        EXPECT_EQ(frame.motion.cursor->x, 0);
        EXPECT_EQ(frame.motion.cursor->scale, 1);
        EXPECT_EQ(frame.motion.ripples[0].y, 0);
        // The trail comes from the same spoiled cursor samples, so its x needs correcting as well.
        ASSERT_TRUE(frame.trail);
        EXPECT_EQ(frame.trail->x, 0);
    }
    // A negative corner radius would clip the whole screen away.
    EXPECT_EQ(job->layout.radius, 0);

    std::vector<pellix_core::log::CaptureSink::Captured> warnings;
    for (auto& record : sink->records()) {
        // Other log records are allowed; only the export warning must appear exactly once, however
        // many values were replaced.
        if (record.message == "export warning")
            warnings.push_back(record);
    }
    ASSERT_EQ(warnings.size(), 1u);
    // Eight motion values and the trail's x in each of the three frames.
    EXPECT_EQ(warnings[0].field("count"), "27");
    auto text = export_job_text(*job);
    ASSERT_TRUE(text);
    EXPECT_TRUE(pellix_bridge::exporting::job::read_export_job(*text));
}

TEST(BuildExportJob, PathsThatAreNotUtf8ReachTheTextWithReplacements)
{
    Scene scene;
    scene.project.segments = {{0, 100, 1}};
    JobInputs inputs = scene.inputs();
    // The byte FF cannot occur in UTF-8. It becomes the replacement character U+FFFD, whose three
    // bytes are EF BF BD, when the job is built, because writing the text fails on bytes that are
    // not UTF-8.
    inputs.media_path = "/r/\xff.mov";
    auto job = build_export_job(inputs);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->media, "/r/\xEF\xBF\xBD.mov");
    EXPECT_TRUE(export_job_text(*job));
}

} // namespace
} // namespace pellix_export::job
