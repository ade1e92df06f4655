// Bringing a stored editor document into range for its recording.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_render/editor/normalize_project.hpp"

namespace pellix_render::editor {
namespace {

namespace domain = pellix_core::domain::editor;
using domain::ClipSegment;

// The largest 32-bit value: adding anything to it wraps around, so cases near it catch sums made
// without a wider type.
constexpr std::uint32_t max_ms = 4'294'967'295u;
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Fills in the segments alone; the other members keep their defaults, so a case depends on nothing
// else.
domain::EditorProject with_segments(std::vector<ClipSegment> segments)
{
    domain::EditorProject project;
    project.segments = std::move(segments);
    return project;
}

// The cases follow a segment through each rule: its end is capped to the duration, it is dropped
// if less than 50 ms remain, the rest are ordered by start, overlaps are folded and speeds are
// limited to 0.25..16. When nothing remains, one segment over the whole duration at speed 1 takes
// its place.
TEST(NormalizeProject, Segments)
{
    struct Case {
        const char* name;
        std::vector<ClipSegment> segments;
        std::uint32_t duration;
        std::vector<ClipSegment> expected;
    };
    // In the case of the later end, 4990..5040 starts before 5000 and folds into 0..5000, giving
    // 0..5040. The next segment starts exactly at 5040, which touches but does not overlap, so it
    // stays apart. A fold keeps the speed of the segment it folds into, here the one that comes
    // first after sorting.
    const Case cases[] = {
        {"in range", {{0, 4000, 1}, {6000, 10000, 1.5}}, 10'000, {{0, 4000, 1}, {6000, 10000, 1.5}}},
        // drops
        {"shorter than 50 ms, nothing left", {{0, 30, 1}}, 10'000, {{0, 10'000, 1}}},
        {"exactly 50 ms is kept", {{100, 150, 1}}, 10'000, {{100, 150, 1}}},
        {"capped to 20 ms at the end", {{9980, 12000, 1}, {0, 5000, 1}}, 10'000, {{0, 5000, 1}}},
        {"wholly after the end", {{12000, 15000, 1}}, 10'000, {{0, 10'000, 1}}},
        {"end before start", {{5000, 4000, 1}}, 10'000, {{0, 10'000, 1}}},
        {"no segments", {}, 10'000, {{0, 10'000, 1}}},
        // A start near 2^32 must not wrap past the 50 ms check.
        {"30 ms at the 32-bit limit", {{max_ms - 30, max_ms, 1}}, max_ms, {{0, max_ms, 1}}},
        // sorting and merging
        {"overlap folds into the earlier start with its speed", {{4000, 8000, 1}, {0, 5000, 2}}, 10'000, {{0, 8000, 2}}},
        {"touching segments stay apart", {{0, 5000, 1}, {5000, 8000, 1}}, 10'000, {{0, 5000, 1}, {5000, 8000, 1}}},
        {"a segment inside another", {{0, 9000, 1}, {2000, 3000, 4}}, 10'000, {{0, 9000, 1}}},
        {"equal starts keep their stored order", {{1000, 2000, 3}, {1000, 4000, 2}}, 10'000, {{1000, 4000, 3}}},
        {"a fold takes the later end", {{0, 5000, 1}, {4990, 5040, 1}, {5040, 5100, 1}}, 10'000,
            {{0, 5040, 1}, {5040, 5100, 1}}},
        // speeds
        {"speeds into range", {{0, 1000, 0}, {1000, 2000, -2}, {2000, 3000, 100}, {3000, 4000, 16.5}}, 10'000,
            {{0, 1000, 0.25}, {1000, 2000, 0.25}, {2000, 3000, 16}, {3000, 4000, 16}}},
        {"speeds not finite become 1", {{0, 1000, not_a_number}, {1000, 2000, infinity}, {2000, 3000, -infinity}},
            10'000, {{0, 1000, 1}, {1000, 2000, 1}, {2000, 3000, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalize_project(with_segments(c.segments), c.duration).segments, c.expected);
    }
}

TEST(NormalizeProject, ZoomRegionsAndMasks)
{
    using domain::Crop;
    using domain::ZoomRegion;
    const domain::ZoomFocus point = domain::zoom_focus::Point{0.2, 0.3};
    domain::EditorProject project;
    project.zoom.automatic = true;
    project.zoom.default_scale = 9;
    // The regions 5000..5000 and 7000..6000 are dropped and the others are ordered by start. Both
    // that start at 1000 keep their stored order, and their scales of 0.5 and not-a-number both
    // become 1. The region 3000..20000 is cut to 10000 and its scale of 8 comes down to 5.
    project.zoom.regions = {
        {12000, 15000, 2, {}, false},
        {3000, 20000, 8, point, true},
        {5000, 5000, 2, {}, false},
        {1000, 2000, 0.5, {}, false},
        {7000, 6000, 2, {}, false},
        {1000, 1500, not_a_number, {}, false},
    };
    // Masks follow the same rule for dropping and cutting but keep their stored order. The width
    // of 0.05 grows to the minimum of 0.1, and the left edge moves from 0.95 to 0.9 so that the
    // crop still ends at 1. A position that is not a number becomes 0, and an infinite width
    // becomes 1.
    project.masks = {
        {12000, 15000, domain::MaskKind::Highlight, Crop{0.1, 0.1, 0.5, 0.5}},
        {1000, 20000, domain::MaskKind::Blur, Crop{0.95, -1, 0.05, 2}},
        {4000, 4000, domain::MaskKind::Blur, Crop{}},
        {500, 900, domain::MaskKind::Blur, Crop{not_a_number, 0.5, infinity, 0.2}},
    };
    const domain::EditorProject normalized = normalize_project(project, 10'000);

    // Inverted regions are dropped as stored, but one that starts after the end is kept with its
    // start: readers treat end <= start as empty.
    const std::vector<ZoomRegion> regions{
        {1000, 2000, 1, {}, false},
        {1000, 1500, 1, {}, false},
        {3000, 10000, 5, point, true},
        {12000, 10000, 2, {}, false},
    };
    EXPECT_EQ(normalized.zoom.regions, regions);
    EXPECT_TRUE(normalized.zoom.automatic);
    // The default scale is passed through, unlike the scale of a region, which stops at 5.
    EXPECT_EQ(normalized.zoom.default_scale, 9);

    const std::vector<domain::Mask> masks{
        {12000, 10000, domain::MaskKind::Highlight, Crop{0.1, 0.1, 0.5, 0.5}},
        {1000, 10000, domain::MaskKind::Blur, Crop{0.9, 0, 0.1, 1}},
        {500, 900, domain::MaskKind::Blur, Crop{0, 0.5, 1, 0.2}},
    };
    EXPECT_EQ(normalized.masks, masks);
}

TEST(NormalizeProject, StyleAndAudioRanges)
{
    // Each case sets one field, normalises the project and reads the same field back. Plain
    // function pointers are enough, since the lambdas capture nothing.
    struct Case {
        const char* name;
        void (*set)(domain::EditorProject&, double);
        double (*get)(const domain::EditorProject&);
        double value;
        double expected;
    };
// Expands to two initialisers, the setter and the getter, which fill two members of Case. Both
// come from one path, so a case cannot set one field and read another.
#define PELLIX_FIELD(path)                                                                                             \
    [](domain::EditorProject& p, double v) { p.path = v; }, [](const domain::EditorProject& p) { return p.path; }
    const Case cases[] = {
        {"padding", PELLIX_FIELD(style.padding), 0.5, 0.3},
        {"padding negative", PELLIX_FIELD(style.padding), -0.1, 0},
        {"padding at its bound", PELLIX_FIELD(style.padding), 0.3, 0.3},
        {"corner radius", PELLIX_FIELD(style.corner_radius), -1, 0},
        {"corner radius high", PELLIX_FIELD(style.corner_radius), 0.2, 0.1},
        {"shadow", PELLIX_FIELD(style.shadow), 2, 1},
        {"cursor size", PELLIX_FIELD(style.cursor.size), 10, 4},
        {"cursor size low", PELLIX_FIELD(style.cursor.size), 0.1, 0.5},
        {"cursor smoothing", PELLIX_FIELD(style.cursor.smoothing), 1.5, 1},
        {"camera size", PELLIX_FIELD(style.camera.size), 0.01, 0.08},
        {"camera size high", PELLIX_FIELD(style.camera.size), 0.9, 0.5},
        {"keys size", PELLIX_FIELD(style.keys.size), 3, 2.5},
        {"keys size low", PELLIX_FIELD(style.keys.size), 0.2, 0.5},
        {"microphone volume", PELLIX_FIELD(audio.mic_volume), 3, 2},
        {"system volume", PELLIX_FIELD(audio.system_volume), -1, 0},
        {"a volume that is not a number", PELLIX_FIELD(audio.system_volume), not_a_number, 0},
        // passed through
        {"shadow angle", PELLIX_FIELD(style.shadow_angle), 720, 720},
        {"shadow distance", PELLIX_FIELD(style.shadow_distance), 9, 9},
        {"shadow softness", PELLIX_FIELD(style.shadow_softness), -3, -3},
        {"inset", PELLIX_FIELD(style.inset), 4, 4},
        {"caption size", PELLIX_FIELD(style.captions.size), 40, 40},
        {"camera brightness", PELLIX_FIELD(style.camera.brightness), 7, 7},
    };
#undef PELLIX_FIELD
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        domain::EditorProject project = with_segments({{0, 1000, 1}});
        c.set(project, c.value);
        // Exact comparison of doubles works here, as a value is either left alone or replaced by
        // its bound.
        EXPECT_EQ(c.get(normalize_project(project, 1000)), c.expected);
    }

    // Checks what does not fit the table: the version is set to 1 whatever was stored, while the
    // background and the music pass through with their numbers unchanged.
    domain::EditorProject project = with_segments({{0, 1000, 1}});
    project.version = 7;
    project.style.crop = {-0.5, 0.95, 0.05, 0.5};
    project.style.background = domain::background::Image{"/x.jpg", 9};
    project.audio.music = domain::Music{"/m.m4a", "m", 7, true};
    const domain::EditorProject normalized = normalize_project(project, 1000);
    EXPECT_EQ(normalized.version, 1u);
    // The height of 0.5 fits, so the top moves from 0.95 up to 0.5 to end at 1. The width is
    // raised to 0.1 and the negative left edge becomes 0.
    EXPECT_EQ(normalized.style.crop, (domain::Crop{0, 0.5, 0.1, 0.5}));
    EXPECT_EQ(normalized.style.background, project.style.background);
    EXPECT_EQ(normalized.audio.music, project.audio.music);
}

// Normalising runs on each opening, so a second pass over its own result must change nothing;
// otherwise a document would drift every time it is stored and opened.
TEST(NormalizeProject, ANormalisedProjectIsLeftAsItIs)
{
    // Gives the first pass work of each kind: 4000..8000 folds into 0..5000 at speed 2, and
    // 9990..12000 shrinks to 10 ms and is dropped. The regions below are out of order and out of
    // range.
    domain::EditorProject project = with_segments({{4000, 8000, 1}, {0, 5000, 2}, {9990, 12000, 40}});
    project.style.padding = 7;
    project.zoom.regions = {{5000, 15000, 9, {}, false}, {100, 200, 0, {}, false}};
    project.masks = {{0, 20000, domain::MaskKind::Blur, domain::Crop{2, 2, 2, 2}}};
    const domain::EditorProject once = normalize_project(project, 10'000);
    EXPECT_EQ(normalize_project(once, 10'000), once);
}

} // namespace
} // namespace pellix_render::editor
