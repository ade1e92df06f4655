// The automatic edits through the router of a set-up application: auto_zoom_regions and
// speed_up_typing on recorded telemetry, remove_silences and speech_spans on microphone levels.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/editor/editor_recordings.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// A file that cannot be opened gives an empty string, which the check for a leading "[" further
// down then catches.
std::string file_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The exact text of a region in an answer, field order included. The scale is passed as text
// because the comparison is one of strings: a request may say 2, but the answer says 2.0.
std::string region(std::uint32_t start, std::uint32_t end, std::string_view scale = "2.0")
{
    return fmt::format(R"({{"startMs":{},"endMs":{},"scale":{},"focus":{{"type":"cursor"}},"loupe":false}})", start, end, scale);
}

// Serves both for the segments a request sends and for those an answer is compared with.
std::string segment(std::uint32_t start, std::uint32_t end, std::string_view speed = "1.0")
{
    return fmt::format(R"({{"startMs":{},"endMs":{},"speed":{}}})", start, end, speed);
}

// An empty vector gives "[]", the same text the commands answer when there is nothing to list.
std::string list(const std::vector<std::string>& each) { return fmt::format("[{}]", fmt::join(each, ",")); }

// Presses `count` times every `step` ms from `from`.
std::vector<std::uint32_t> presses(std::uint32_t from, std::uint32_t step, std::uint32_t count)
{
    std::vector<std::uint32_t> times;
    // The last press falls at from + (count - 1) * step: 21 presses every 150 ms from 10,000 end
    // at 13,000.
    for (std::uint32_t index = 0; index < count; ++index)
        times.push_back(from + index * step);
    return times;
}

// Each test gets an application of its own, but the cases within a test share it. That is why a
// case adds its own recording instead of changing an earlier one.
class AutomaticEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app = CommandApp::start();
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_app
        // without checking it.
        ASSERT_TRUE(m_app);
    }

    std::unique_ptr<CommandApp> m_app;
};

// A region runs from 400 ms before a cluster's first click to 1800 ms after its last: clicks at
// 1,000 and 2,000 give [600, 3800]. Clicks at 1,000 and 4,100 would give [600, 2800] and [3700,
// 5900], whose 900 ms gap is closed into [600, 5900]; a gap of 2300 ms stays open.
TEST_F(AutomaticEdits, ZoomRegionsFollowTheClusteredClicks)
{
    // The duration comes last so that it can be left out. It bounds the regions: a click at 19,900
    // would reach 21,700 and is cut to 20,000, as one at 100 starts at 0 instead of -300.
    struct Case {
        std::string name;
        std::vector<std::uint32_t> clicks;
        std::string scale;
        std::string regions;
        std::uint32_t duration_ms = 20'000;
    };
    const std::vector<Case> cases{
        {"two clusters", {1'000, 2'000, 9'000}, "2", list({region(600, 3'800), region(8'600, 10'800)})},
        {"a second region 2300 ms after the first", {1'000, 5'500}, "2", list({region(600, 2'800), region(5'100, 7'300)})},
        {"a second cluster close enough extends the first", {1'000, 4'100}, "2", list({region(600, 5'900)})},
        {"a click near the start", {100}, "2", list({region(0, 1'900)})},
        {"a click near the end", {19'900}, "2", list({region(19'500, 20'000)})},
        {"a scale below 1", {1'000}, "0.5", list({region(600, 2'800, "1.0")})},
        {"a scale above 5", {1'000}, "9", list({region(600, 2'800, "5.0")})},
        {"no clicks", {}, "2", "[]"},
    };
    // A scale outside 1 to 5 is brought to the nearer bound rather than refused.
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const EditorRecording take = add_editor_recording(*m_app, one.duration_ms);
        take.write("cursor.jsonl", cursor_lines(one.duration_ms, one.clicks));
        EXPECT_EQ(m_app->call("auto_zoom_regions", take.id_args(fmt::format(R"(,"scale":{})", one.scale))), one.regions);
    }

    // A file without a line means a recording without clicks and gives an empty list; a recording
    // without the file is refused.
    const EditorRecording empty = add_editor_recording(*m_app, 20'000);
    empty.write("cursor.jsonl", "");
    EXPECT_EQ(m_app->call("auto_zoom_regions", empty.id_args(R"(,"scale":2)")), "[]");
    const EditorRecording none = add_editor_recording(*m_app, 20'000);
    EXPECT_EQ(m_app->call("auto_zoom_regions", none.id_args(R"(,"scale":2)")),
        R"({"message":"invalid input: this recording has no cursor data"})");
    // The same recording without cursor data now gets a complaint about its arguments, so these
    // are read before the telemetry. That refusal is a plain JSON string, not an object with a
    // message, and only its start is compared.
    const std::string no_scale = m_app->call("auto_zoom_regions", none.id_args());
    EXPECT_TRUE(no_scale.starts_with(R"("invalid args `scale` for command `auto_zoom_regions`: )")) << no_scale;
    const EditorRecording untrusted = add_untrusted_recording(*m_app);
    EXPECT_EQ(m_app->call("auto_zoom_regions", untrusted.id_args(R"(,"scale":2)")),
        R"({"message":"invalid input: invalid path"})");
}

// A stretch ends 200 ms after its last press: ten presses every 300 ms end at 12,700, so it ends
// at 12,900. The length decides, as the cases show: eight presses over 2300 ms are left alone,
// while eight over 3200 ms are sped up. The bounds on the speed are 1.5 and 16.
TEST_F(AutomaticEdits, TypingStretchesAreSpedUp)
{
    // One segment over the full length, so it has to match the 20,000 ms of the recordings made in
    // the loop.
    const std::string whole = list({segment(0, 20'000)});
    // Segments go through a clean-up even where no typing is found: those under 50 ms are dropped,
    // and touching ones of equal speed are joined. Time missing between two segments stays
    // missing, as with 11,000 to 15,000 in the case of the segment that ends inside the stretch.
    struct Case {
        std::string name;
        std::vector<std::uint32_t> presses;
        std::string segments;
        std::string speed;
        std::string answer;
    };
    // A run of ten presses 300 ms apart from 10,000: the stretch [10000, 12900].
    const std::vector<Case> cases{
        {"21 presses every 150 ms", presses(10'000, 150, 21), whole, "4",
            list({segment(0, 10'000), segment(10'000, 13'200, "4.0"), segment(13'200, 20'000)})},
        {"seven presses", presses(10'000, 300, 7), whole, "4", whole},
        {"eight presses spanning 2300 ms", presses(10'000, 300, 8), whole, "4", whole},
        {"ten presses spanning 2900 ms", presses(10'000, 300, 10), whole, "4",
            list({segment(0, 10'000), segment(10'000, 12'900, "4.0"), segment(12'900, 20'000)})},
        {"a 1200 ms gap continues the run", [] {
             // Four presses end at 10,900 and the next comes at 12,100, exactly 1200 ms later. The
             // eight count as one run up to 13,000, which makes the stretch end at 13,200.
             auto times = presses(10'000, 300, 4);
             for (auto t : presses(12'100, 300, 4))
                 times.push_back(t);
             return times;
         }(),
            whole, "4", list({segment(0, 10'000), segment(10'000, 13'200, "4.0"), segment(13'200, 20'000)})},
        {"a 1201 ms gap ends it", [] {
             // One millisecond more splits the presses into two runs of four, 10,000 to 10,900 and
             // 12,101 to 13,001, each too small to be sped up.
             auto times = presses(10'000, 300, 4);
             for (auto t : presses(12'101, 300, 4))
                 times.push_back(t);
             return times;
         }(),
            whole, "4", whole},
        {"a faster segment keeps its speed", presses(10'000, 300, 10), list({segment(0, 20'000, "8.0")}), "4",
            list({segment(0, 20'000, "8.0")})},
        {"speed 1 is raised to 1.5", presses(10'000, 300, 10), whole, "1",
            list({segment(0, 10'000), segment(10'000, 12'900, "1.5"), segment(12'900, 20'000)})},
        {"speed 20 is lowered to 16", presses(10'000, 300, 10), whole, "20",
            list({segment(0, 10'000), segment(10'000, 12'900, "16.0"), segment(12'900, 20'000)})},
        {"a segment ending inside the stretch", presses(10'000, 300, 10),
            list({segment(0, 11'000), segment(15'000, 20'000)}), "4",
            list({segment(0, 10'000), segment(10'000, 11'000, "4.0"), segment(15'000, 20'000)})},
        {"a segment under 50 ms is dropped", presses(10'000, 300, 10),
            list({segment(0, 40), segment(1'000, 2'000)}), "4", list({segment(1'000, 2'000)})},
        {"no presses merges and drops only", {},
            list({segment(0, 40), segment(1'000, 2'000), segment(2'000, 3'000), segment(3'000, 4'000, "2.0")}), "4",
            list({segment(1'000, 3'000), segment(3'000, 4'000, "2.0")})},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const EditorRecording take = add_editor_recording(*m_app, 20'000);
        // Written for the case without presses as well: a recording that lacks the file is
        // refused, as the check after the loop shows.
        take.write("keys.jsonl", key_lines(one.presses, false));
        EXPECT_EQ(m_app->call("speed_up_typing",
                      take.id_args(fmt::format(R"(,"segments":{},"speed":{})", one.segments, one.speed))),
            one.answer);
    }

    const EditorRecording none = add_editor_recording(*m_app, 20'000);
    EXPECT_EQ(m_app->call("speed_up_typing", none.id_args(fmt::format(R"(,"segments":{},"speed":4)", whole))),
        R"({"message":"invalid input: this recording has no keyboard data"})");
    // A segment without its speed makes the whole `segments` argument invalid, and this is
    // reported ahead of the missing keyboard data.
    const std::string no_speed = m_app->call(
        "speed_up_typing", none.id_args(R"(,"segments":[{"startMs":0,"endMs":20000}],"speed":4)"));
    EXPECT_TRUE(no_speed.starts_with(R"("invalid args `segments` for command `speed_up_typing`: )")) << no_speed;
}

// Speech is kept from 300 ms before a span to the span's end, and a gap between is cut when it
// lasts at least minMs. With spans [1000, 4600] and [9000, 10600] and minMs 1500, the gap [0, 700]
// stays, while [4600, 8700] and [10600, 20000] go.
TEST_F(AutomaticEdits, SilencesBetweenSpeechAreRemoved)
{
    // The limits are met from both sides: a trailing gap from 1,800 to 2,299 lasts 499 ms and
    // stays, one to 2,300 goes. Speech at 200 ms would have its lead-in start at -100, so it is
    // kept from 0. Without any spans nothing counts as silence, and the segments are merely
    // cleaned up.
    struct Case {
        std::string name;
        Spans spans;
        std::uint32_t duration_ms;
        std::string segments;
        std::string min_ms;
        std::string answer;
    };
    const std::string whole = list({segment(0, 20'000)});
    const std::vector<Case> cases{
        {"the worked example", {{1'000, 4'600}, {9'000, 10'600}}, 20'000, whole, "1500",
            list({segment(0, 4'600), segment(8'700, 10'600)})},
        // Gaps [0, 700] and [2600, 3100].
        {"minMs 0 counts as 500", {{1'000, 2'600}, {3'400, 5'000}}, 5'000, list({segment(0, 5'000)}), "0",
            list({segment(700, 2'600), segment(3'100, 5'000)})},
        {"minMs 100 counts as 500", {{1'000, 2'600}, {3'400, 5'000}}, 5'000, list({segment(0, 5'000)}), "100",
            list({segment(700, 2'600), segment(3'100, 5'000)})},
        {"minMs 500", {{1'000, 2'600}, {3'400, 5'000}}, 5'000, list({segment(0, 5'000)}), "500",
            list({segment(700, 2'600), segment(3'100, 5'000)})},
        {"a 499 ms trailing gap stays", {{200, 1'800}}, 2'299, list({segment(0, 2'299)}), "0", list({segment(0, 2'299)})},
        {"a 500 ms trailing gap goes", {{200, 1'800}}, 2'300, list({segment(0, 2'300)}), "0", list({segment(0, 1'800)})},
        {"speech at 200 ms", {{200, 1'800}}, 1'800, list({segment(0, 1'800)}), "0", list({segment(0, 1'800)})},
        {"speech at 2000 ms with minMs 1500", {{2'000, 3'600}}, 3'600, list({segment(0, 3'600)}), "1500",
            list({segment(1'700, 3'600)})},
        {"spans 1 s apart keep the 700 ms between", {{1'000, 2'600}, {3'600, 5'200}}, 5'200, list({segment(0, 5'200)}),
            "1500", list({segment(0, 5'200)})},
        {"a last span past the end", {{1'000, 4'600}, {19'000, 20'600}}, 20'000, whole, "1500",
            list({segment(0, 4'600), segment(18'700, 20'000)})},
        {"no spans merges and drops only", {}, 20'000,
            list({segment(0, 30), segment(100, 5'000), segment(5'000, 9'000), segment(9'000, 20'000, "2.0")}), "1500",
            list({segment(100, 9'000), segment(9'000, 20'000, "2.0")})},
        {"a cut segment keeps its speed", {{1'000, 4'600}, {9'000, 10'600}}, 20'000, list({segment(0, 20'000, "2.0")}),
            "1500", list({segment(0, 4'600, "2.0"), segment(8'700, 10'600, "2.0")})},
        {"touching segments of one speed merge", {{1'000, 4'600}}, 10'000,
            list({segment(0, 2'000), segment(2'000, 4'000)}), "1500", list({segment(0, 4'000)})},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const EditorRecording take = add_editor_recording(*m_app, one.duration_ms);
        // With levels already in the folder the command needs no movie, so a case can lay out its
        // speech to the millisecond.
        take.write("mic-levels.json", levels_for_spans(one.spans, one.duration_ms));
        // The spans the levels give, first.
        std::vector<std::string> spans;
        for (const auto& [start, end] : one.spans)
            spans.push_back(fmt::format("[{},{}]", start, end));
        // Fatal, because the expected cuts mean nothing if the levels give other spans. A span
        // past the end comes back whole here, as [19000, 20600]; it is remove_silences that stops
        // at 20,000.
        ASSERT_EQ(m_app->call("speech_spans", take.id_args()), list(spans));
        EXPECT_EQ(m_app->call("remove_silences",
                      take.id_args(fmt::format(R"(,"segments":{},"minMs":{})", one.segments, one.min_ms))),
            one.answer);
    }

    const EditorRecording take = add_editor_recording(*m_app, 20'000);
    take.write("mic-levels.json", levels_for_spans({{1'000, 4'600}, {9'000, 10'600}}, 20'000));
    // The segment [5000, 8000] lies wholly within the cut gap [4600, 8700], so nothing would be
    // left of it. An empty result is refused with a message, and an empty list of segments ends
    // the same way.
    for (const std::string& segments : {list({segment(5'000, 8'000)}), std::string("[]")})
        EXPECT_EQ(m_app->call("remove_silences", take.id_args(fmt::format(R"(,"segments":{},"minMs":1500)", segments))),
            R"({"message":"invalid input: no speech found to keep"})");
    // A small minMs is raised to 500, but one that is negative or not whole is refused while the
    // arguments are read.
    for (const std::string& bad : {std::string("-1"), std::string("1.5")}) {
        const std::string reply =
            m_app->call("remove_silences", take.id_args(fmt::format(R"(,"segments":{},"minMs":{})", whole, bad)));
        EXPECT_TRUE(reply.starts_with(R"("invalid args `minMs` for command `remove_silences`: )")) << reply;
    }
    // A well-formed id that no recording has. The empty segments sent with it would be refused for
    // a known recording, so the answer shows that the recording is looked up first.
    const std::string unknown = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
    EXPECT_EQ(m_app->call("remove_silences", fmt::format(R"({{"id":"{}","segments":[],"minMs":0}})", unknown)),
        fmt::format(R"({{"message":"not found: recording {}"}})", unknown));
    EXPECT_EQ(m_app->call("speech_spans", fmt::format(R"({{"id":"{}"}})", unknown)),
        fmt::format(R"({{"message":"not found: recording {}"}})", unknown));
}

// The media module's microphone measurement, counted.
std::atomic<int> measurements{0};
// The module's entry is a plain function pointer and its replacement cannot capture anything, so
// the real function is kept in a global.
char* (*linked_mic_levels)(const char*) = nullptr;

// Hands on the module's result untouched, so whoever frees the string does so as without the
// counting.
char* counted_mic_levels(const char* path)
{
    ++measurements;
    return linked_mic_levels(path);
}

pellix_macos_bridge::ffi::BridgeApi counting_bridge()
{
    auto api = pellix_macos_bridge::ffi::BridgeApi::linked();
    // Saved before the entry is replaced; the other way round the counting function would call
    // itself without end.
    linked_mic_levels = api.mic_levels;
    api.mic_levels = &counted_mic_levels;
    return api;
}

// Starts its own application instead of using the fixture, since the counting bridge has to be in
// the options before the setup. It follows one recording that can be measured through repeated
// calls, then one that cannot.
TEST(SpeechSpans, TheMicrophoneIsMeasuredOnceAndOnlyARealMeasurementIsKept)
{
    CommandAppOptions options;
    options.bridge = counting_bridge();
    auto app = CommandApp::start(options);
    ASSERT_TRUE(app);
    // Reset after the start, so that the counts below come from this test's calls alone.
    measurements = 0;

    const EditorRecording spoken = add_editor_recording(*app, 11'000);
    // The helper returns its error as text, so an empty string means that the movie was made.
    ASSERT_EQ(make_spoken_movie(spoken.file("recording.mov")), "");
    const std::string first = app->call("speech_spans", spoken.id_args());
    EXPECT_EQ(measurements.load(), 1);
    // "hello" from about 1.05 s to 1.5 s, "world" from about 9.05 s to 9.5 s, each held 1.5 s.
    auto spans = pellix_core::json::parse(first);
    ASSERT_TRUE(spans && spans->as_array()) << first;
    ASSERT_EQ(spans->as_array()->size(), 2u) << first;
    // `end` is 0 for a span's start and 1 for its end. The pointers are followed unchecked, which
    // relies on the two assertions above for the list and its size.
    const auto bound = [&](std::size_t span, std::size_t end) {
        return *(*(*spans->as_array())[span].as_array())[end].as_unsigned();
    };
    // The bounds leave about 100 ms around the expected times, as measured speech does not start
    // on an exact millisecond. The first span must last to 2,900 at least: the word ends near
    // 1,500 and is held 1500 ms longer.
    EXPECT_LE(bound(0, 0), 1'100u) << first;
    EXPECT_GE(bound(0, 0), 900u) << first;
    EXPECT_GE(bound(0, 1), 2'900u) << first;
    EXPECT_LE(bound(1, 0), 9'100u) << first;
    EXPECT_GE(bound(1, 0), 8'900u) << first;
    const std::string stored = file_text(spoken.file("mic-levels.json"));
    ASSERT_TRUE(stored.starts_with("[")) << stored;
    // Taken before the second call, because a rewrite with the same content would not show in the
    // text.
    const auto written = fs::last_write_time(spoken.file("mic-levels.json"));

    EXPECT_EQ(app->call("speech_spans", spoken.id_args()), first);
    EXPECT_EQ(measurements.load(), 1) << "the second call measures again";
    EXPECT_EQ(file_text(spoken.file("mic-levels.json")), stored);
    EXPECT_EQ(fs::last_write_time(spoken.file("mic-levels.json")), written);
    // remove_silences uses the same spans: hello kept with its lead-in, the pause cut, world kept.
    EXPECT_EQ(app->call("remove_silences", spoken.id_args(R"(,"segments":[{"startMs":0,"endMs":11000,"speed":1}],"minMs":1500)")),
        list({segment(0, static_cast<std::uint32_t>(bound(0, 1))),
            segment(static_cast<std::uint32_t>(bound(1, 0) - 300), 11'000)}));
    // remove_silences worked from the stored levels too. The start of the take stayed, since
    // speech at about 1,050 less the 300 ms lead-in leaves a gap of some 750 ms, under the 1500
    // asked for.
    EXPECT_EQ(measurements.load(), 1);

    // A movie the module cannot measure: no spans, nothing stored, measured again next time.
    const EditorRecording broken = add_editor_recording(*app, 11'000);
    broken.write("recording.mov", "not a movie at all");
    EXPECT_EQ(app->call("speech_spans", broken.id_args()), "[]");
    EXPECT_EQ(measurements.load(), 2);
    // Storing an empty result would make one failed measurement final; without the file, the next
    // call tries again and the count goes to 3.
    EXPECT_FALSE(fs::exists(broken.file("mic-levels.json")));
    EXPECT_EQ(app->call("speech_spans", broken.id_args()), "[]");
    EXPECT_EQ(measurements.load(), 3);
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
