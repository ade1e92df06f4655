// Presses found in a cursor track, the zoom regions they make, and the first document of a recording.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_render/tracks/cursor_track.hpp"
#include "pellix_render/zoom/clicks.hpp"
#include "pellix_render/zoom/default_project.hpp"

namespace pellix_render::zoom {
namespace {

namespace editor = pellix_core::domain::editor;
using tracks::CursorEvent;

// Cursor samples go through three steps: presses are found where a button goes down, bursts of
// clicks become zoom regions, and a recording's first project document is built around those
// regions. In the expected numbers a region starts 400 ms before the first click of its burst and
// ends 1800 ms after the last, kept between 0 and the recording's duration. Times are unsigned
// 32-bit milliseconds, and max_ms is the largest of them, where sums must stop instead of
// wrapping.
constexpr std::uint32_t max_ms = 4'294'967'295u;

// Just the two ends of a region, so that the tables can list regions without their other fields.
struct Span {
    std::uint32_t start;
    std::uint32_t end;
    friend bool operator==(const Span&, const Span&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Span. A
// failure then prints [4600, 7800] instead of raw bytes.
void PrintTo(const Span& span, std::ostream* out)
{
    *out << "[" << span.start << ", " << span.end << "]";
}

// The order is kept, so comparing spans also checks the order of the regions.
std::vector<Span> spans_of(const std::vector<editor::ZoomRegion>& regions)
{
    std::vector<Span> spans;
    for (const auto& region : regions)
        spans.push_back({region.start_ms, region.end_ms});
    return spans;
}

// The clicks all sit at one point, so the tables vary nothing but time.
std::vector<CursorClick> clicks_at(std::initializer_list<std::uint32_t> times)
{
    std::vector<CursorClick> clicks;
    for (std::uint32_t t : times)
        clicks.push_back({0.5, 0.5, t});
    return clicks;
}

TEST(CursorClicks, APressIsAButtonGoingDown)
{
    struct Case {
        const char* name;
        std::vector<bool> buttons;
        std::vector<std::uint32_t> presses; // the events' times, which are their indexes here
    };
    // In the first case index 2 is still held from index 1 and adds no press, while the release at
    // 3 lets 4 count again. The button counts as up before the first event, so a track that starts
    // pressed has a press at 0.
    const Case cases[] = {
        {"up, down, down, up, down", {false, true, true, false, true}, {1, 4}},
        {"the first event pressed", {true, false}, {0}},
        {"held throughout", {true, true, true}, {0}},
        {"never pressed", {false, false}, {}},
        {"no events", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CursorEvent> track;
        // The index doubles as the time, so the times that come back name the events counted as
        // presses.
        for (std::size_t index = 0; index < c.buttons.size(); ++index)
            track.push_back({static_cast<std::uint32_t>(index), 0.1 * static_cast<double>(index), 0.2, c.buttons[index], {}});
        std::vector<std::uint32_t> times;
        for (const CursorClick& click : cursor_clicks(track))
            times.push_back(click.t);
        EXPECT_EQ(times, c.presses);
    }
    // A click is where the pointer was as the button went down.
    const std::vector<CursorEvent> track{{10, 0.25, 0.75, true, "pointer"}};
    // The fields change order: an event starts with its time, a click ends with it.
    EXPECT_EQ(cursor_clicks(track), (std::vector<CursorClick>{{0.25, 0.75, 10}}));
}

TEST(ZoomRegionsFromClicks, BurstsBecomeRegions)
{
    struct Case {
        const char* name;
        std::vector<CursorClick> clicks;
        std::uint32_t duration;
        std::vector<Span> regions;
    };
    // Clicks up to 3000 ms apart share a burst. At 8001 a second burst begins, but its region
    // would start at 7601, only 801 ms after the first ends at 6800, so the two merge. With 8700
    // the distance is 8300 - 6800 = 1500, which still merges; with 12000 it is 4800 and both stay.
    // A click at 60500 would start its region at 60100, past the end of the recording, so none is
    // made.
    const Case cases[] = {
        {"one burst", clicks_at({5000, 6000}), 60'000, {{4600, 7800}}},
        {"a gap of exactly 3 s stays one burst", clicks_at({5000, 8000}), 60'000, {{4600, 9800}}},
        {"two bursts whose regions nearly touch merge", clicks_at({5000, 8001}), 60'000, {{4600, 9801}}},
        {"two bursts far apart", clicks_at({5000, 12000}), 60'000, {{4600, 6800}, {11600, 13800}}},
        {"a start 1.5 s after the last end still merges", clicks_at({5000, 8700}), 60'000, {{4600, 10500}}},
        {"near the start", clicks_at({100}), 60'000, {{0, 1900}}},
        {"the shortest region", clicks_at({0}), 60'000, {{0, 1800}}},
        {"cut at the end", clicks_at({59'900}), 60'000, {{59'500, 60'000}}},
        {"after the end", clicks_at({60'500}), 60'000, {}},
        {"no clicks", {}, 60'000, {}},
        // Sums that would wrap past 2^32 saturate instead.
        {"times near the 32-bit limit", clicks_at({max_ms - 1'295, max_ms - 295}), max_ms, {{max_ms - 1'695, max_ms}}},
        {"the largest time", clicks_at({max_ms}), max_ms, {{max_ms - 400, max_ms}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto regions = zoom_regions_from_clicks(c.clicks, c.duration, 2);
        EXPECT_EQ(spans_of(regions), c.regions);
        for (const auto& region : regions) {
            EXPECT_EQ(region.scale, 2);
            EXPECT_EQ(region.focus, editor::ZoomFocus(editor::zoom_focus::Cursor{}));
            EXPECT_FALSE(region.loupe);
        }
    }
    // A scale other than 2 shows that the argument is carried into the region.
    EXPECT_EQ(zoom_regions_from_clicks(clicks_at({5000}), 60'000, 3.5).front().scale, 3.5);
}

TEST(DefaultProject, WithAndWithoutCursorSamples)
{
    // The button goes down at 5000 and again at 6000, after the release at 5500. That is one
    // burst, hence the region from 4600 to 7800 below.
    const std::vector<CursorEvent> samples{{4999, 0.1, 0.1, false, {}}, {5000, 0.2, 0.2, true, {}},
        {5500, 0.2, 0.2, false, {}}, {6000, 0.3, 0.3, true, {}}};
    // The style is left unset here, so the document must fall back to start_look(). The audio is
    // filled in so that the comparison below shows it being carried over.
    editor::ProjectDefaults defaults;
    defaults.audio.mic_volume = 1.5;
    defaults.audio.music = editor::Music{"/b/music.m4a", "Song", 0.3, false};

    const editor::EditorProject automatic = default_project(60'000, samples, defaults);
    EXPECT_EQ(automatic.version, 1u);
    EXPECT_EQ(automatic.style, editor::start_look());
    EXPECT_TRUE(automatic.zoom.automatic);
    EXPECT_EQ(automatic.zoom.default_scale, 2);
    EXPECT_EQ(spans_of(automatic.zoom.regions), (std::vector<Span>{{4600, 7800}}));
    // The document starts with a single segment covering the whole duration.
    EXPECT_EQ(automatic.segments, (std::vector<editor::ClipSegment>{{0, 60'000, 1}}));
    EXPECT_EQ(automatic.audio, defaults.audio);
    EXPECT_TRUE(automatic.masks.empty());

    // Samples without presses: automatic, but nothing to zoom to.
    const std::vector<CursorEvent> still{{0, 0.5, 0.5, false, {}}};
    const editor::EditorProject quiet = default_project(60'000, still, defaults);
    EXPECT_TRUE(quiet.zoom.automatic);
    EXPECT_TRUE(quiet.zoom.regions.empty());

    editor::ProjectDefaults styled = defaults;
    // The optional style needs a value before -> may reach into it.
    styled.style = editor::Style{};
    styled.style->padding = 0.2;
    // nullopt means no cursor samples at all, which turns automatic zoom off. A track with samples
    // but no presses keeps it on with no regions.
    const editor::EditorProject none = default_project(10'000, std::nullopt, styled);
    EXPECT_FALSE(none.zoom.automatic);
    EXPECT_TRUE(none.zoom.regions.empty());
    EXPECT_EQ(none.zoom.default_scale, 2);
    EXPECT_EQ(none.style, *styled.style);
    EXPECT_EQ(none.segments, (std::vector<editor::ClipSegment>{{0, 10'000, 1}}));
}

TEST(DefaultProject, TimesNearThe32BitLimitInATrackNeverWrap)
{
    const tracks::CursorTrack track = tracks::cursor_track_from_text(
        "{\"t\":4294966000,\"x\":0.5,\"y\":0.5,\"b\":1}\n{\"t\":4294966500,\"x\":0.5,\"y\":0.5,\"b\":0}\n"
        "{\"t\":4294967000,\"x\":0.5,\"y\":0.5,\"b\":1}\n");
    const editor::EditorProject project = default_project(max_ms, track, {});
    // The start is 4294966000 - 400. The end would be 4294967000 + 1800 = 4294968800, which would
    // wrap to 1504 in 32 bits, so it stops at max_ms.
    EXPECT_EQ(spans_of(project.zoom.regions), (std::vector<Span>{{4'294'965'600u, max_ms}}));
}

} // namespace
} // namespace pellix_render::zoom
