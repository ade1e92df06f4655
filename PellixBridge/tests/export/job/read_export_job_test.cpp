// The strict reader of the export job text: what it accepts, what it refuses and the place its
// message names.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/job/read_export_job.hpp"

namespace pellix_bridge::exporting::job {
namespace {

// A small job with every required key and some optional ones; rows below change one part of it.
const std::string base_job = R"({"media":"/r/recording.mov","webcam":"/r/webcam.mov","output":"/e/Demo.mp4",)"
                             R"("format":"mp4","fps":30,"bitrate":3732480,)"
                             R"("layout":{"width":1920,"height":1080,"x":0.0,"y":0,"w":1920,"h":1080,"radius":0,"pad":0},)"
                             R"("style":{"aspect":"auto","background":{"type":"solid","color":"#112233"},"padding":0,)"
                             R"("shadow":0.5,"crop":{"x":0,"y":0,"w":1,"h":1},)"
                             R"("cursor":{"visible":true,"size":1,"smoothing":0.5,"clickEffect":true,"look":"dot"},)"
                             R"("camera":{"visible":true,"shape":"circle","size":0.22,"position":"bottomRight","mirror":true}},)"
                             R"("frames":[{"t":0,"masks":[{"kind":"blur","rect":{"x":0.1,"y":0.1,"w":0.2,"h":0.2},"opacity":1}],)"
                             R"("zoom":1,"focusX":0.5,"focusY":0.5,"cursor":{"x":0.25,"y":0.75,"scale":1,"opacity":1,"kind":"arrow"},)"
                             R"("trail":null,"ripples":[{"x":0.25,"y":0.75,"progress":0.5}],"keys":null,"cameraScale":1},)"
                             R"({"t":33,"zoom":1.5,"focusX":0.5,"focusY":0.5,"ripples":[],"cameraScale":1,"loupe":null}],)"
                             R"("audio":{"segments":[{"startMs":0,"endMs":1000,"speed":1}],"trackKinds":["system"],)"
                             R"("systemVolume":1,"micVolume":1,"normalize":true,"reduceNoise":false,"clicks":[120.0],)"
                             R"("music":{"path":"/m.mp3","volume":0.5,"duckGains":[1,0.94]}},)"
                             R"("captions":[{"startMs":0,"endMs":1500.5,"text":"Hello\nthere"}]})";

// Returns a copy of the base job with the first occurrence of `from` replaced by `to`. Only the
// first is touched, so a row must quote enough context to hit the place it means: `"ripples":[],`
// matches the second frame alone, because the first frame's list is not empty.
std::string edited(std::string_view from, std::string_view to)
{
    std::string text = base_job;
    const auto at = text.find(from);
    // Not an ASSERT, since those return without a value and this function returns a string. If the
    // base job changes and `from` no longer matches, the failure is recorded here and the
    // unchanged text is returned, so an outdated row cannot pass unnoticed.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(ReadExportJob, BaseJobReadsEveryValue)
{
    auto job = read_export_job(base_job);
    ASSERT_TRUE(job) << job.error().message();
    EXPECT_EQ(job->media, "/r/recording.mov");
    EXPECT_EQ(job->webcam, "/r/webcam.mov");
    EXPECT_EQ(job->fps, 30);
    EXPECT_EQ(job->bitrate, 3732480);
    // The text writes x as 0.0 and y as 0; both forms are accepted for a number and compare equal
    // here.
    EXPECT_EQ(job->layout, (JobLayout{1920, 1080, 0, 0, 1920, 1080, 0, 0}));
    EXPECT_EQ(job->style.background.type, "solid");
    EXPECT_EQ(job->style.background.color, "#112233");
    EXPECT_EQ(job->style.background.from, std::nullopt);
    // None of these five values is the job's smoothing of 0.5, a key that the reader passes over.
    EXPECT_EQ(job->style.cursor, (JobStyle::Cursor{true, 1, true, std::nullopt, "dot"}));
    ASSERT_TRUE(job->style.camera);
    EXPECT_EQ(job->style.camera->position, "bottomRight");
    // An optional key that the text leaves out reads as no value, not as an empty text.
    EXPECT_EQ(job->style.camera->layout, std::nullopt);
    // Fatal, because the lines below index both frames.
    ASSERT_EQ(job->frames.size(), 2u);
    const JobFrame& first = job->frames[0];
    ASSERT_EQ(first.masks.size(), 1u);
    EXPECT_EQ(first.masks[0], (JobFrame::Mask{"blur", {0.1, 0.1, 0.2, 0.2}, 1}));
    EXPECT_EQ(first.cursor, (JobFrame::Cursor{0.25, 0.75, 1, 1, "arrow"}));
    // The first frame writes `trail` as null and the second leaves it out; this checks the null
    // form.
    EXPECT_EQ(first.trail, std::nullopt);
    EXPECT_EQ(first.ripples, (std::vector<JobFrame::Ripple>{{0.25, 0.75, 0.5}}));
    EXPECT_EQ(job->frames[1].t, 33);
    // The second frame has no `masks` key, which gives an empty list. `ripples` differs: it is
    // written there as [] because leaving it out is refused.
    EXPECT_TRUE(job->frames[1].masks.empty());
    EXPECT_EQ(job->frames[1].loupe, std::nullopt);
    ASSERT_TRUE(job->audio);
    EXPECT_EQ(job->audio->track_kinds, (std::vector<std::string>{"system"}));
    // The list is optional as a whole, so it is compared through the optional: absent clicks would
    // differ from an empty list.
    EXPECT_EQ(job->audio->clicks, (std::vector<double>{120}));
    EXPECT_EQ(job->audio->echo_cancellation, std::nullopt);
    ASSERT_TRUE(job->audio->music);
    EXPECT_EQ(job->audio->music->duck_gains, (std::vector<double>{1, 0.94}));
    ASSERT_TRUE(job->captions);
    // In the raw literal `\n` is a JSON escape of two characters; the reader must turn it into the
    // single newline expected here. The end time keeps its fraction.
    EXPECT_EQ(*job->captions, (std::vector<JobCaption>{{0, 1500.5, "Hello\nthere"}}));
}

// One row of the table: a text the reader must take, and a check on the result. The check is a
// plain function pointer, so the row's lambda cannot capture anything and sees only the job it is
// given.
struct Accepted {
    const char* name;
    std::string text;
    // Checks the one thing the row is about.
    bool (*holds)(const ExportJob&);
};

TEST(ReadExportJob, AcceptsWhatMayBeLeftOut)
{
    // Balanced brackets, so the text stays valid JSON and only its depth is unusual. The value
    // sits under an unknown key and must be skipped without harm to the rest: a reader making one
    // nested call per level could exhaust the stack.
    const std::string deep_unknown = std::string(10'000, '[') + std::string(10'000, ']');
    // Some rows rename instead of delete: for null audio, the old object is left in place as the
    // value of an unknown key `unused`, which keeps the braces balanced. The number rows mark the
    // limits: 9223372036854775807 is the largest signed 64-bit integer and fits the bitrate, while
    // one more is still accepted for shadow, which is read as a double and holds 2^63 exactly.
    const std::vector<Accepted> cases{
        // Top level.
        {"no audio and no captions keys", edited(R"(,"audio":{"segments":[{"startMs":0,"endMs":1000,"speed":1}],"trackKinds":["system"],"systemVolume":1,"micVolume":1,"normalize":true,"reduceNoise":false,"clicks":[120.0],"music":{"path":"/m.mp3","volume":0.5,"duckGains":[1,0.94]}},"captions":[{"startMs":0,"endMs":1500.5,"text":"Hello\nthere"}])", ""),
            [](const ExportJob& j) { return !j.audio && !j.captions; }},
        {"webcam null", edited(R"("/r/webcam.mov")", "null"), [](const ExportJob& j) { return !j.webcam; }},
        {"webcam missing", edited(R"("webcam":"/r/webcam.mov",)", ""), [](const ExportJob& j) { return !j.webcam; }},
        {"captions empty is kept apart from absent", edited(R"([{"startMs":0,"endMs":1500.5,"text":"Hello\nthere"}])", "[]"),
            [](const ExportJob& j) { return j.captions && j.captions->empty(); }},
        {"captions null", edited(R"([{"startMs":0,"endMs":1500.5,"text":"Hello\nthere"}])", "null"),
            [](const ExportJob& j) { return !j.captions; }},
        {"audio null", edited(R"("audio":{)", R"("audio":null,"unused":{)"), [](const ExportJob& j) { return !j.audio; }},
        {"unknown keys anywhere, keys in any order",
            edited(R"({"media":"/r/recording.mov","webcam":"/r/webcam.mov","output":"/e/Demo.mp4",)",
                R"({"zzz":{"a":[1,{"b":null}]},"output":"/e/Demo.mp4","webcam":"/r/webcam.mov","media":"/r/recording.mov",)"),
            [](const ExportJob& j) { return j.media == "/r/recording.mov"; }},
        {"an unknown key 10,000 levels deep", edited(R"({"media")", R"({"x":)" + deep_unknown + R"(,"media")"),
            [](const ExportJob& j) { return j.frames.size() == 2; }},
        // Style.
        {"background none alone", edited(R"({"type":"solid","color":"#112233"})", R"({"type":"none"})"),
            [](const ExportJob& j) {
                // Comparing the whole struct with a default one, apart from its type, also shows
                // that the colour left out of the text gained no value.
                JobStyle::Background none;
                none.type = "none";
                return j.style.background == none;
            }},
        {"style without camera",
            edited(R"(,"camera":{"visible":true,"shape":"circle","size":0.22,"position":"bottomRight","mirror":true})", ""),
            [](const ExportJob& j) { return !j.style.camera; }},
        {"keys the module does not read hold anything", edited(R"("padding":0)", R"("padding":"wide","cornerRadius":[])"),
            [](const ExportJob& j) { return j.style.shadow == 0.5; }},
        // Audio.
        {"minimal audio",
            edited(R"(,"clicks":[120.0],"music":{"path":"/m.mp3","volume":0.5,"duckGains":[1,0.94]})", ""),
            [](const ExportJob& j) { return j.audio && !j.audio->clicks && !j.audio->music && !j.audio->duration_ms; }},
        {"music without ducking", edited("[1,0.94]", "[]"),
            [](const ExportJob& j) { return j.audio->music && j.audio->music->duck_gains.empty(); }},
        {"music null", edited(R"({"path":"/m.mp3","volume":0.5,"duckGains":[1,0.94]})", "null"),
            [](const ExportJob& j) { return !j.audio->music; }},
        // Numbers.
        {"an integer where a float goes, and the largest integer", edited("3732480", "9223372036854775807"),
            [](const ExportJob& j) { return j.layout.x == 0 && j.bitrate == 9223372036854775807; }},
        {"an integer beyond signed 64 bits where a float goes", edited(R"("shadow":0.5)", R"("shadow":9223372036854775808)"),
            [](const ExportJob& j) { return j.style.shadow == 9223372036854775808.0; }},
        {"negative integers are signed 64-bit", edited(R"("fps":30)", R"("fps":-30)"),
            [](const ExportJob& j) { return j.fps == -30; }},
        {"escaped and non-ASCII text", edited(R"("/r/recording.mov")", R"("/r/\u00e9t\u00e9 \"x\"/é.mov")"),
            [](const ExportJob& j) { return j.media == "/r/été \"x\"/é.mov"; }},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = read_export_job(c.text);
        // Fatal, since the check dereferences the job; a refused row therefore ends the test and
        // the rows after it do not run. The message is only evaluated on failure, when there is an
        // error to ask for.
        ASSERT_TRUE(job) << job.error().message();
        EXPECT_TRUE(c.holds(*job));
    }
}

// One row of the table: a text the reader must refuse, and the complete message it must give.
// Changing any wording in the reader means changing the rows here.
struct Refused {
    const char* name;
    std::string text;
    std::string message;
};

TEST(ReadExportJob, RefusesWithThePlaceInItsMessage)
{
    // Places join object keys with dots and list positions in brackets, counted from 0; a problem
    // at the top level has no prefix. For a wrong type the place reaches the value itself, as in
    // `audio.clicks[1]` for the null in [120.0,null]. For a missing key it stops at the object
    // that lacks it, and the key follows in backquotes. Integers are judged by how they are
    // written, so 1e3 is refused for the width although it equals 1000. A null put between the two
    // frames becomes frames[1].
    const std::vector<Refused> cases{
        // Missing and null.
        {"style without cursor",
            edited(R"("cursor":{"visible":true,"size":1,"smoothing":0.5,"clickEffect":true,"look":"dot"},)", ""),
            "style: missing key `cursor`"},
        {"frame without ripples", edited(R"("ripples":[],)", ""), "frames[1]: missing key `ripples`"},
        {"missing top-level key", edited(R"("format":"mp4",)", ""), "missing key `format`"},
        {"null in a required place", edited(R"("shadow":0.5)", R"("shadow":null)"),
            "style.shadow: expected a number, found null"},
        {"null in clicks", edited("[120.0]", "[120.0,null]"), "audio.clicks[1]: expected a number, found null"},
        {"null in duck gains", edited("[1,0.94]", "[1,null]"), "audio.music.duckGains[1]: expected a number, found null"},
        {"null frame", edited(R"("cameraScale":1},{"t":33)", R"("cameraScale":1},null,{"t":33)"), "frames[1]: expected an object, found null"},
        // Types.
        {"fps 30.5", edited(R"("fps":30)", R"("fps":30.5)"),
            "fps: expected an integer, found a number with a fraction or exponent"},
        {"width 1e3", edited(R"("width":1920)", R"("width":1e3)"),
            "layout.width: expected an integer, found a number with a fraction or exponent"},
        {"integer beyond signed 64 bits", edited("3732480", "9223372036854775808"), "bitrate: integer out of range"},
        {"text for a boolean", edited(R"("normalize":true)", R"("normalize":"yes")"),
            "audio.normalize: expected a boolean, found a text"},
        {"object for a list", edited(R"("ripples":[])", R"("ripples":{})"), "frames[1].ripples: expected an array, found an object"},
        {"list for an object", edited(R"("layout":{)", R"("layout":[],"x":{)"), "layout: expected an object, found an array"},
        {"number in a list of texts", edited(R"(["system"])", R"(["system",2])"),
            "audio.trackKinds[1]: expected a text, found an integer"},
        {"list inside a list of numbers", edited("[120.0]", "[[120.0]]"), "audio.clicks[0]: expected a number, found an array"},
        {"wrong type deep inside", edited(R"("progress":0.5)", R"("progress":true)"),
            "frames[0].ripples[0].progress: expected a number, found a boolean"},
        {"missing key deep inside", edited(R"("h":0.2},"opacity")", R"("hh":0.2},"opacity")"),
            "frames[0].masks[0].rect: missing key `h`"},
        {"duplicate key", edited(R"("fps":30)", R"("fps":30,"fps":60)"), "duplicate key `fps`"},
        {"top level not an object", "[1,2]", "expected an object, found an array"},
        {"top level a text", R"("job")", "expected an object, found a text"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = read_export_job(c.text);
        // Must come before the error is read, as an accepted text has none.
        ASSERT_FALSE(job);
        EXPECT_EQ(job.error().message(), c.message);
        // Missing keys, wrong types, duplicates and out-of-range integers share one kind, so
        // callers can tell them apart only by the message.
        EXPECT_EQ(job.error().kind(), pellix_core::ErrorKind::Serialization);
    }
}

// Texts that are not valid JSON, or hold a number no double can represent, fail in the parser
// before any key is judged. Only a fragment of its message is compared, so the position and the
// remaining wording are free to vary.
TEST(ReadExportJob, MalformedTextGetsTheParsersAccount)
{
    struct Case {
        const char* name;
        std::string text;
        std::string_view part;
    };
    // In the UTF-8 row, 0xC3 opens a two-byte sequence but `(` is no continuation byte; it is no
    // hex digit either, so the C++ escape ends before it. 1e400 lies beyond the largest double,
    // about 1.8e308. The trailing `x` shows that a complete object is not enough: the text must
    // end with it.
    const std::vector<Case> cases{
        {"truncated", base_job.substr(0, base_job.size() / 2), "parse error"},
        {"empty", "", "parse error"},
        {"invalid UTF-8 in a text", edited("/r/recording.mov", "/r/\xC3(.mov"), "invalid string"},
        {"number beyond a double", edited(R"("shadow":0.5)", R"("shadow":1e400)"), "number overflow"},
        {"something after the object", base_job + "x", "parse error"},
        {"10,000 levels deep, cut short", R"({"x":)" + std::string(10'000, '['), "parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = read_export_job(c.text);
        ASSERT_FALSE(job);
        EXPECT_NE(job.error().message().find(c.part), std::string::npos) << job.error().message();
        // Bounds what a message may quote from its input. The last row is 10,005 bytes long, so a
        // message repeating the text it was given would fail here.
        EXPECT_LE(job.error().message().size(), 400u);
    }
}

} // namespace
} // namespace pellix_bridge::exporting::job
