/*
 * Finds the button presses in a cursor track and groups them into zoom regions. Clicks close
 * together form a burst, and a finished burst becomes a region with time added before and after
 * it, or extends the previous region when it starts soon after that one. Clicks have to come in
 * time order, because each is compared with the latest burst alone and each burst with the latest
 * region.
 */
#include "pellix_render/zoom/clicks.hpp"

#include <algorithm>
#include <optional>

#include "pellix_render/service/render_service.hpp"
#include "pellix_render/timeline/milliseconds.hpp"

namespace pellix_render::zoom {
namespace {

using pellix_core::domain::editor::ZoomRegion;
using timeline::add_ms;

constexpr std::int64_t burst_gap_ms = 3'000;
constexpr std::uint32_t lead_ms = 400;
constexpr std::uint32_t tail_ms = 1'800;
constexpr std::uint32_t shortest_ms = 1'200;
constexpr std::uint32_t merge_gap_ms = 1'500;

struct Burst {
    std::uint32_t first;
    std::uint32_t last;
};

void close_burst(const Burst& burst, std::uint32_t duration_ms, double scale, std::vector<ZoomRegion>& regions)
{
    const std::uint32_t start = timeline::subtract_ms(burst.first, lead_ms);
    const std::uint32_t end = std::min(std::max(add_ms(burst.last, tail_ms), add_ms(start, shortest_ms)), duration_ms);
    // A burst too late for the recording leaves nothing: a click at 12000 in 10000 ms gives
    // 11600..10000.
    if (end <= start)
        return;
    // After a click at 6000 the region ends at 7800, so a burst starting by 9300 extends it.
    // Separate regions thus need clicks more than 3700 ms apart, not just the 3000 that split a
    // burst.
    if (!regions.empty() && start <= timeline::wide_ms(regions.back().end_ms, merge_gap_ms)) {
        regions.back().end_ms = end;
        return;
    }
    regions.push_back(ZoomRegion{
        .start_ms = start,
        .end_ms = end,
        .scale = scale,
        .focus = pellix_core::domain::editor::zoom_focus::Cursor{},
        .loupe = false,
    });
}

} // namespace

std::vector<CursorClick> cursor_clicks(std::span<const tracks::CursorEvent> track)
{
    std::vector<CursorClick> clicks;
    bool was_down = false;
    for (const tracks::CursorEvent& event : track) {
        // Counts the change from up to down, so a button held over several events is one click.
        if (event.b && !was_down)
            clicks.push_back(CursorClick{event.x, event.y, event.t});
        was_down = event.b;
    }
    return clicks;
}

std::vector<ZoomRegion> zoom_regions_from_clicks(std::span<const CursorClick> clicks, std::uint32_t duration_ms, double scale)
{
    std::vector<ZoomRegion> regions;
    std::optional<Burst> burst;
    for (const CursorClick& click : clicks) {
        // Signed 64-bit values keep the difference negative for an earlier click, where unsigned
        // ones would wrap to a huge gap.
        if (burst && std::int64_t{click.t} - std::int64_t{burst->last} > burst_gap_ms) {
            close_burst(*burst, duration_ms, scale, regions);
            burst.reset();
        }
        if (burst)
            burst->last = click.t;
        else
            burst = Burst{click.t, click.t};
    }
    // The last burst has no later click to close it.
    if (burst)
        close_burst(*burst, duration_ms, scale, regions);
    return regions;
}

} // namespace pellix_render::zoom

namespace pellix_render::service {

pellix_core::Result<std::vector<std::uint32_t>> RenderService::click_times(const RecordingId& id)
{
    const std::shared_ptr<const CursorTrack> track = PELLIX_TRY(cursor_track(id));
    std::vector<std::uint32_t> times;
    // A recording without a cursor file has no clicks; that is not an error.
    if (!track)
        return times;
    for (const zoom::CursorClick& click : zoom::cursor_clicks(*track))
        times.push_back(click.t);
    return times;
}

} // namespace pellix_render::service
