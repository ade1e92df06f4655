// Whole exports through pellix_export and the exporter, on movies the ffmpeg command line makes,
// checked as other programs see the result (ffprobe) and by decoding every frame.

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <span>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PellixBridge.h"
#include "compositor/compositor.hpp"
#include "export/bt709_planes.hpp"
#include "export/exporter.hpp"
#include "export/frame_reader.hpp"
#include "export/job/read_export_job.hpp"
#include "mixer/audio_source.hpp"
#include "export_fixtures.hpp"
#include "gif/read_gif.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

namespace exporting = pellix_bridge::exporting;
using export_fixtures::JobSpec;
using export_fixtures::job_text;

// The context object behind the progress callback. exported passes its address through the C
// interface and record casts it back, so it must outlive the export call.
struct Progress {
    std::vector<double> fractions;
    // Answer false once this many calls were answered true.
    std::optional<std::size_t> refuse_after;
};

// Stores the fraction before deciding, so the refused call is counted too. With refuse_after 0 the
// first call makes the size 1, and 1 > 0 answers false; with 45 the 46th call is the first to get
// false. Left unset, every call is answered true.
bool record(double fraction, void* context)
{
    auto& progress = *static_cast<Progress*>(context);
    progress.fractions.push_back(fraction);
    return !(progress.refuse_after && progress.fractions.size() > *progress.refuse_after);
}

// Runs a job through the C entry point and parses the JSON it answers. A null reply marks the test
// as failed here but still returns a null JSON value, so a caller's contains("error") is false and
// the test goes on to its next check.
nlohmann::json exported(const std::string& job, Progress* progress = nullptr)
{
    // The reply goes back through pellix_string_free even when parsing throws. record is passed
    // only along with a Progress, because it dereferences its context without a check.
    const std::unique_ptr<char, decltype(&pellix_string_free)> reply(
        pellix_export(job.c_str(), progress ? &record : nullptr, progress), &pellix_string_free);
    EXPECT_TRUE(reply);
    return reply ? nlohmann::json::parse(reply.get()) : nlohmann::json();
}

// Directory order is unspecified, so the names are sorted to let tests compare whole lists. Names
// starting with a dot are listed as well, so a hidden leftover would show up.
std::vector<std::string> folder_entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The source movies are made once for the suite and only read by the tests, which saves repeated
// ffmpeg runs. m_out is a member of the fixture, which GoogleTest builds anew for each test, so
// checks on the folder's whole contents don't see another test's files.
class Export : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_sources = std::make_unique<pellix_testing::ScratchFolder>();
        export_fixtures::make_numbered(*s_sources / "numbered.mov");
        export_fixtures::make_busy(*s_sources / "busy.mp4", 3.0);
    }
    static void TearDownTestSuite() { s_sources.reset(); }

    static std::string source(const char* name) { return (*s_sources / name).string(); }

    static inline std::unique_ptr<pellix_testing::ScratchFolder> s_sources;
    pellix_testing::ScratchFolder m_out;
};

// --- Which frame each output frame shows ------------------------------------------------------

TEST_F(Export, TheLatestFrameAtOrBeforeTheTimeRoundedTo600ths)
{
    // open answers in two layers: an error, or a success that may hold no reader when the file has
    // no video. Both are tested before the double dereference below.
    auto reader = exporting::FrameReader::open(source("numbered.mov"), 1);
    ASSERT_TRUE(reader && *reader) << (reader ? "no video" : reader.error().display());
    // Times are rounded to the nearest 1/600 s before a frame is chosen. 99.1 ms is 59.46 units,
    // rounds to 59 and falls short of frame 3 at 60; 99.2 ms is 59.52, rounds to 60 and reaches
    // it.
    struct Step {
        const char* name;
        double ms;
        int frame;
    };
    // In order: the reader only goes forward.
    const Step steps[] = {
        {"before the first frame", -50, 0},
        {"at 0", 0, 0},
        // 33 ms is 19.8/600 s, rounded to 20/600: frame 1 at 33.33 ms is due.
        {"33 ms shows frame 1", 33, 1},
        {"66 ms shows frame 2", 66, 2},
        {"99 ms shows frame 2 (frame 3 is at 100)", 99.1, 2},
        {"just past half a 600th before frame 3", 99.2, 3},
        {"500 ms: frame 15", 500, 15},
        {"going back keeps the frame reached", 100, 15},
        {"after the last frame", 99'999, export_fixtures::numbered_frames - 1},
    };
    // One reader serves all the steps, so their order matters: the step at 100 ms comes after the
    // one at 500 and must still get frame 15.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        auto picture = (*reader)->frame_at(step.ms);
        ASSERT_TRUE(picture && *picture) << (picture ? "no picture" : picture.error().display());
        const auto& planes = (*picture)->planes();
        // The luma in the middle of the 320 x 240 picture tells which source frame was returned.
        // The row is found by the plane's stride, which may be wider than the picture.
        EXPECT_EQ(planes.y[planes.y_stride * 120 + 160], export_fixtures::numbered_luma(step.frame));
    }
}

// Exports the same frames twice, once lossless and once through pellix_export, then draws every
// frame again and compares. The lossless file must match the redrawn luma byte for byte, which
// separates drawing faults from encoding loss; the other may be off by 3 in the middle.
TEST_F(Export, FrameIShowsSourceFrameIAndTheEncodeKeepsWhatWasDrawn)
{
    const auto lossless = m_out / "lossless.mov";
    const auto encoded = m_out / "encoded.mp4";
    JobSpec spec(source("numbered.mov"), lossless.string());
    spec.times = export_fixtures::times_at(30, export_fixtures::numbered_frames);
    const std::string lossless_job = job_text(spec);
    auto job = exporting::job::read_export_job(lossless_job);
    ASSERT_TRUE(job);
    exporting::ExportReporter silent(nullptr, nullptr);
    const auto reply = nlohmann::json::parse(exporting::export_reply(lossless_job, silent,
        {.coding = exporting::VideoCoding::Lossless, .sound = exporting::no_sound}));
    ASSERT_FALSE(reply.contains("error")) << reply.dump();
    spec.output = encoded.string();
    ASSERT_FALSE(exported(job_text(spec)).contains("error"));

    // What the compositor draws for each frame, converted as the writer converts it.
    auto reader = exporting::FrameReader::open(source("numbered.mov"), 1);
    // The loop below asks for times in job order, because this reader can't go back either.
    ASSERT_TRUE(reader && *reader);
    pellix_bridge::compositor::Compositor compositor(*job);
    const auto written = export_fixtures::decoded_luma(lossless);
    const auto lossy = export_fixtures::decoded_luma(encoded);
    ASSERT_EQ(written.size(), job->frames.size());
    ASSERT_EQ(lossy.size(), job->frames.size());
    for (std::size_t i = 0; i < job->frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        auto picture = (*reader)->frame_at(job->frames[i].t);
        ASSERT_TRUE(picture && *picture);
        const auto& canvas = compositor.render(job->frames[i], &(*picture)->planes(), nullptr, std::nullopt, 0);
        // Planes for 4:2:0 video: full-size luma and chroma halved both ways, 320 x 240 and 160 x
        // 120 bytes, with no padding, hence the strides 320, 160 and 160.
        std::vector<std::uint8_t> y(320 * 240), u(160 * 120), v(160 * 120);
        exporting::convert_to_bt709(canvas, {y.data(), u.data(), v.data(), 320, 160, 160});
        EXPECT_EQ(written[i].y, y);
        EXPECT_NEAR(written[i].at(160, 120), export_fixtures::numbered_luma(static_cast<int>(i)), 2);
        EXPECT_NEAR(lossy[i].at(160, 120), y[120 * 320 + 160], 3);
    }
}

// --- The file as other programs read it --------------------------------------------------------

TEST_F(Export, FormatsAsFfprobeSeesThem)
{
    // The rows expect the same container name because ffprobe names the demuxer, which MP4 and MOV
    // share; the codec and tag columns tell them apart.
    struct Case {
        const char* format;
        const char* container;
        const char* codec;
        const char* tag;
    };
    const Case cases[] = {
        {"mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1"},
        {"mov", "mov,mp4,m4a,3gp,3g2,mj2", "hevc", "hvc1"},
        // Any other format is an MPEG-4 movie.
        {"webm", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "avc1"},
    };
    constexpr long bitrate = 400'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto output = m_out / (std::string("out.") + c.format);
        // 3 s at 30 fps: keyframes must come again within 2 s.
        JobSpec spec(source("busy.mp4"), output.string());
        spec.format = c.format;
        spec.bitrate = bitrate;
        spec.times = export_fixtures::times_at(30, 90);
        const auto reply = exported(job_text(spec));
        ASSERT_EQ(reply, (nlohmann::json{{"path", output.string()}, {"warnings", nlohmann::json::array()}}));
        const auto probe = export_fixtures::full_probe(output);
        ASSERT_FALSE(probe.is_null());
        EXPECT_EQ(probe["format"]["format_name"], c.container);
        ASSERT_EQ(probe["streams"].size(), 1U) << "no audio without \"audio\"";
        const auto& video = probe["streams"][0];
        EXPECT_EQ(video["codec_name"], c.codec);
        EXPECT_EQ(video["codec_tag_string"], c.tag);
        EXPECT_EQ(video["width"], 320);
        EXPECT_EQ(video["height"], 240);
        EXPECT_EQ(video["r_frame_rate"], "30/1");
        EXPECT_EQ(video["nb_frames"], "90");
        EXPECT_EQ(video["color_primaries"], "bt709");
        EXPECT_EQ(video["color_transfer"], "bt709");
        EXPECT_EQ(video["color_space"], "bt709");
        EXPECT_EQ(video["color_range"], "tv");
        // Rate control may overshoot the request by a fifth: 400,000 allows up to 480,000 bits per
        // second. The product is formed before the division, so nothing is lost to integer
        // rounding.
        EXPECT_LE(std::stol(video["bit_rate"].get<std::string>()), bitrate * 12 / 10);
        const auto keyframes = pellix_testing::keyframe_times(output, 0);
        // A 3 s movie with gaps of at most 2 s needs a second keyframe, and front and back need a
        // non-empty list.
        ASSERT_GE(keyframes.size(), 2U);
        EXPECT_EQ(keyframes.front(), 0);
        for (std::size_t i = 1; i < keyframes.size(); ++i)
            EXPECT_LE(keyframes[i] - keyframes[i - 1], 2.0 + 1e-6);
        EXPECT_GT(3.0 - keyframes.back(), 0) << "the last keyframe is within the movie";
        // &c - cases is the index of the current case, which works only because c is a reference
        // into the array. The folder keeps earlier outputs, so the third pass expects 2 + 1 = 3
        // files.
        EXPECT_EQ(folder_entries(m_out.path()).size(), &c - cases + 1U) << "no partial file is left";
    }
}

TEST_F(Export, AGifLoopsWithDelaysThatAddUpAndShowsEachFramesPicture)
{
    const auto output = m_out / "out.gif";
    JobSpec spec(source("numbered.mov"), output.string());
    spec.format = "gif";
    spec.fps = 15;
    spec.times = export_fixtures::times_at(15, 15);
    const auto reply = exported(job_text(spec));
    ASSERT_EQ(reply, (nlohmann::json{{"path", output.string()}, {"warnings", nlohmann::json::array()}}));
    std::string error;
    const auto gif = pellix_bridge::exporting::gif::testing::read_gif(output, error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->width, 320);
    EXPECT_EQ(gif->height, 240);
    EXPECT_EQ(gif->loop_count, 0);
    ASSERT_EQ(gif->frames.size(), 15U);
    // Centiseconds: round(100 (i + 1) / 15) - round(100 i / 15), one second in all.
    EXPECT_EQ(gif->delays, (std::vector<int>{7, 6, 7, 7, 6, 7, 7, 6, 7, 7, 6, 7, 7, 6, 7}));
    for (std::size_t i = 0; i < gif->frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        // Output frame i at 15 fps is recording time 66.67 i ms: source frame 2i.
        const double grey = (export_fixtures::numbered_luma(2 * static_cast<int>(i)) - 16) * 255.0 / 219.0;
        const auto c = pellix_bridge::compositor::channels_of(gif->frames[i].pixel(160, 120));
        EXPECT_NEAR(c.g, grey, 3);
    }
}

// A tone of `frames` frames, left and right alike; a read fails once `fail_after` frames are out.
class Tone final : public pellix_bridge::mixer::AudioSource {
public:
    Tone(std::uint64_t frames, std::optional<std::uint64_t> fail_after)
        : m_frames(frames)
        , m_fail_after(fail_after)
    {
    }

    std::uint64_t frames() const override { return m_frames; }

    pellix_core::Result<std::size_t> read(std::span<float> interleaved) override
    {
        // Tested only at the start of a read: a read that begins below fail_after may run past it,
        // and the next one fails. Zero fails the first read.
        if (m_fail_after && m_position >= *m_fail_after)
            return std::unexpected(pellix_core::CoreError::platform("the track ended early"));
        // The span holds left and right values in turn, so half its size is the room in frames.
        // The smaller of room and remainder is taken, and 0 comes back once the tone is finished.
        const std::size_t count = std::min<std::uint64_t>(interleaved.size() / 2, m_frames - m_position);
        // m_position carries over between reads, so the sine goes on without a jump whatever block
        // size the caller uses. 0.0589 radians a frame is about 450 Hz at 48,000 frames a second.
        for (std::size_t i = 0; i < count; ++i, ++m_position)
            interleaved[2 * i] = interleaved[2 * i + 1] = static_cast<float>(0.5 * std::sin(m_position * 0.0589));
        return count;
    }

private:
    std::uint64_t m_frames;
    std::optional<std::uint64_t> m_fail_after;
    std::uint64_t m_position = 0;
};

exporting::SoundPreparer tone(std::uint64_t frames, std::optional<std::uint64_t> fail_after = std::nullopt)
{
    // Captured by value, since the lambda runs after tone has returned. Each call makes a new Tone
    // that starts at frame 0, with one warning that a test can look for in the reply.
    return [=](const exporting::job::ExportJob&) -> pellix_core::Result<std::optional<exporting::ExportSound>> {
        return exporting::ExportSound{std::make_unique<Tone>(frames, fail_after), {"the music was left out"}};
    };
}

TEST_F(Export, SoundFromTheSourceIsAnAacTrackBesideThePictures)
{
    const auto output = m_out / "out.mp4";
    const JobSpec spec(source("busy.mp4"), output.string());
    exporting::ExportReporter silent(nullptr, nullptr);
    const auto reply = nlohmann::json::parse(exporting::export_reply(job_text(spec), silent,
        {.coding = exporting::VideoCoding::Standard, .sound = tone(48'000)}));
    ASSERT_EQ(reply, (nlohmann::json{{"path", output.string()}, {"warnings", {"the music was left out"}}}));
    const auto probe = export_fixtures::full_probe(output);
    ASSERT_EQ(probe["streams"].size(), 2U);
    const auto& audio = probe["streams"][1];
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], "48000");
    EXPECT_EQ(audio["channels"], 2);
    EXPECT_NEAR(std::stol(audio["bit_rate"].get<std::string>()), 192'000, 20'000);
    const auto samples = pellix_testing::decode_audio(output, 1);
    // One second of tone, give or take the encoder's priming and last block.
    EXPECT_NEAR(static_cast<double>(samples.size()), 48'000, 2048);
    // The tone's amplitude is 0.5, so the peak shows that the sound was neither silent nor
    // rescaled on its way through the encoder.
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));
    EXPECT_NEAR(peak, 0.5, 0.05);
}

TEST_F(Export, ASoundThatFailsPartWayFailsTheExport)
{
    const auto output = m_out / "out.mp4";
    const JobSpec spec(source("busy.mp4"), output.string());
    exporting::ExportReporter silent(nullptr, nullptr);
    const auto reply = nlohmann::json::parse(exporting::export_reply(job_text(spec), silent,
        {.coding = exporting::VideoCoding::Standard, .sound = tone(48'000, 20'000)}));
    // The failure comes after at least 20,000 of the 48,000 frames. The reply joins the stage, the
    // track and the source's own message, and carries no path or warnings.
    EXPECT_EQ(reply, (nlohmann::json{{"error", "writing: audio: the track ended early"}}));
    EXPECT_TRUE(folder_entries(m_out.path()).empty());
}

// --- Progress and cancelling -------------------------------------------------------------------

TEST_F(Export, ProgressRisesToOneAndEndsWithTheFinalCall)
{
    const auto output = m_out / "out.mp4";
    Progress progress;
    const JobSpec spec(source("busy.mp4"), output.string());
    ASSERT_FALSE(exported(job_text(spec), &progress).contains("error"));
    // 30 frames: every one reported, then the final 1.0.
    ASSERT_EQ(progress.fractions.size(), 31U);
    EXPECT_DOUBLE_EQ(progress.fractions.front(), 1.0 / 30);
    // is_sorted accepts equal neighbours, which the last two need: frame 30 of 30 gives 1.0 and so
    // does the final call.
    EXPECT_TRUE(std::is_sorted(progress.fractions.begin(), progress.fractions.end()));
    EXPECT_EQ(progress.fractions[29], 1.0);
    EXPECT_EQ(progress.fractions[30], 1.0);

    // Without a callback the export runs all the same.
    const auto quiet = m_out / "quiet.mp4";
    const JobSpec silent(source("busy.mp4"), quiet.string());
    ASSERT_FALSE(exported(job_text(silent)).contains("error"));
    EXPECT_TRUE(std::filesystem::exists(quiet));
}

TEST_F(Export, FalseCancelsLeavingNoFileAndTheOldOneInPlace)
{
    struct Case {
        const char* name;
        std::size_t refuse_after;
        bool old_file;
    };
    const Case cases[] = {
        {"false on the first call", 0, false},
        {"false half way", 45, false},
        {"false half way over an older export", 45, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pellix_testing::ScratchFolder folder;
        const auto output = folder / "out.mp4";
        if (c.old_file)
            pellix_testing::write_content(output, "older export");
        Progress progress{.fractions = {}, .refuse_after = c.refuse_after};
        JobSpec spec(source("busy.mp4"), output.string());
        // The default job has 30 frames and would end before a 46th call; with 90 the refusal
        // falls in the middle.
        spec.times = export_fixtures::times_at(30, 90);
        EXPECT_EQ(exported(job_text(spec), &progress), (nlohmann::json{{"error", "Export cancelled."}}));
        EXPECT_EQ(progress.fractions.size(), c.refuse_after + 1) << "no call after the false";
        EXPECT_EQ(folder_entries(folder.path()), c.old_file ? std::vector<std::string>{"out.mp4"}
                                                            : std::vector<std::string>{});
        // The old content must survive, so the output path may be replaced only after a complete
        // export.
        if (c.old_file) {
            EXPECT_EQ(pellix_testing::file_content(output), "older export");
        }
    }
}

TEST_F(Export, AnExistingFileIsReplacedOnSuccess)
{
    const auto output = m_out / "out.mp4";
    pellix_testing::write_content(output, "older export");
    const JobSpec spec(source("busy.mp4"), output.string());
    ASSERT_FALSE(exported(job_text(spec)).contains("error"));
    // An H.264 stream can only come from the new movie, as the older file was plain text.
    EXPECT_EQ(pellix_testing::ffprobe(output)["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(folder_entries(m_out.path()), std::vector<std::string>{"out.mp4"});
}

// --- What the module refuses, and failures ------------------------------------------------------

TEST_F(Export, BadJobsAreRefusedAtOnce)
{
    const auto output = m_out / "out.mp4";
    const JobSpec good(source("busy.mp4"), output.string());
    const auto with = [&](auto change) {
        JobSpec spec = good;
        change(spec);
        return job_text(spec);
    };
    // Edits the JSON text for faults that changing a JobSpec field doesn't give here, such as a
    // missing key. The text to replace must occur exactly as written, spacing included: on a miss
    // find gives npos and replace throws.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = job_text(good);
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // error is a part of the message, not all of it. It is empty for the row that isn't JSON,
    // where a search for nothing succeeds and only the common prefix is checked.
    struct Case {
        const char* name;
        std::string job;
        std::string error;
    };
    // The canvas numbers isolate one limit each. 16386 is even, so the odd-side rule doesn't apply
    // to it; 8000 x 6000 keeps both sides under 16384 and fails only on its 48 million pixels.
    const Case cases[] = {
        {"not JSON", "{", ""},
        {"a missing key", replaced(R"("fps":30,)", ""), "missing key `fps`"},
        {"a fractional frame rate", replaced(R"("fps":30)", R"("fps":30.5)"), "fps: expected an integer"},
        // Frame rates
        {"fps 0", with([](JobSpec& s) { s.fps = 0; }), "fps: 0 is not from 1 to 120"},
        {"fps 121", with([](JobSpec& s) { s.fps = 121; }), "fps: 121 is not from 1 to 120"},
        // Canvases
        {"odd", with([](JobSpec& s) { s.width = 321; }), "layout: 321 x 240 has an odd side"},
        {"tiny", with([](JobSpec& s) { s.height = 8; }), "layout: 320 x 8 is too small (at least 16 a side)"},
        {"a side over 16384", with([](JobSpec& s) { s.width = 16386; }), "layout: 16386 x 240 has a side over 16384"},
        {"over 40 megapixels", with([](JobSpec& s) { s.width = 8000, s.height = 6000; }),
            "layout: 8000 x 6000 is over 40 megapixels"},
        {"no frames", with([](JobSpec& s) { s.times.clear(); }), "frames: the job has no frames"},
        {"no bit rate", with([](JobSpec& s) { s.bitrate = 0; }), "bitrate: 0 is not positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Progress progress;
        const auto reply = exported(c.job, &progress);
        ASSERT_TRUE(reply.contains("error")) << reply.dump();
        const std::string error = reply["error"];
        EXPECT_EQ(error.rfind("invalid export job: ", 0), 0U) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A refusal must come before the first progress call, and the folder shared by all the
        // cases must stay empty.
        EXPECT_TRUE(progress.fractions.empty());
        EXPECT_TRUE(folder_entries(m_out.path()).empty());
    }
}

TEST_F(Export, UnreadableMediaFailsWithTheOpensTextAndLeavesNothing)
{
    // PNG's opening bytes under a movie name, so the content and the extension disagree.
    pellix_testing::write_content(m_out / "picture.mov", "\x89PNG\r\n\x1a\n not really");
    // Nothing ever writes to this FIFO, and a plain blocking open for reading would wait for a
    // writer; the test would then hang instead of failing.
    ASSERT_EQ(::mkfifo((m_out / "fifo.mov").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::filesystem::path media;
    };
    const Case cases[] = {
        {"missing", m_out / "missing.mov"},
        {"a picture named .mov", m_out / "picture.mov"},
        {"a FIFO", m_out / "fifo.mov"},
    };
    const auto output = m_out / "out.mp4";
    pellix_testing::write_content(output, "older export");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JobSpec spec(c.media.string(), output.string());
        const auto reply = exported(job_text(spec));
        ASSERT_TRUE(reply.contains("error")) << reply.dump();
        EXPECT_FALSE(reply["error"].get<std::string>().empty());
        EXPECT_EQ(pellix_testing::file_content(output), "older export");
        // missing.mov is absent from the list: the export neither creates its input nor leaves a
        // partial file beside the older one.
        EXPECT_EQ(folder_entries(m_out.path()), (std::vector<std::string>{"fifo.mov", "out.mp4", "picture.mov"}));
    }
}

TEST_F(Export, MediaWithoutVideoIsDrawnWithoutTheScreen)
{
    const auto sound = m_out / "sound.m4a";
    export_fixtures::make_movie({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", sound.string()});
    const auto output = m_out / "out.mp4";
    const JobSpec spec(sound.string(), output.string());
    ASSERT_FALSE(exported(job_text(spec)).contains("error"));
    const auto frames = export_fixtures::decoded_luma(output);
    // The job's own 30 times set the length, not the media, which has no pictures to count.
    ASSERT_EQ(frames.size(), 30U);
    // The black background alone.
    EXPECT_NEAR(frames[10].at(160, 120), 16, 2);
}

TEST_F(Export, AFolderThatCannotBeWrittenFailsAsWriting)
{
    // no-folder is never created, so the fault lies in the output path while the source is good;
    // the error must name the writing stage.
    const JobSpec spec(source("busy.mp4"), (m_out / "no-folder" / "out.mp4").string());
    const auto reply = exported(job_text(spec));
    ASSERT_TRUE(reply.contains("error"));
    EXPECT_EQ(reply["error"].get<std::string>().rfind("writing: ", 0), 0U) << reply.dump();
}

} // namespace

// libx265 3.5 keeps part of each encoder's frame filter after x265_encoder_close (inside the
// library, whatever the caller frees); the leak checker of sanitized runs passes those alone.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker finds this function by its C name, so it stands outside the unnamed
    // namespace. The pattern is matched against the leak's stack, so leaks that don't pass through
    // this library are still reported.
    return "leak:libx265.so\n";
}
