/*
 * Checks a job that has been read against the limits in the header, returning at the first fault
 * in the order frame rate, canvas, bitrate, frames.
 */
#include "export/job_limits.hpp"

#include <fmt/format.h>

namespace pellix_bridge::exporting {

using pellix_core::CoreError;
using pellix_core::Result;

namespace {

Result<void> check_canvas(std::int64_t width, std::int64_t height)
{
    const auto fault = [&](std::string_view what) {
        return std::unexpected(CoreError::invalid_input(fmt::format("layout: {} x {} {}", width, height, what)));
    };
    if (width < min_canvas_side || height < min_canvas_side)
        return fault(fmt::format("is too small (at least {} a side)", min_canvas_side));
    if (width > max_canvas_side || height > max_canvas_side)
        return fault(fmt::format("has a side over {}", max_canvas_side));
    // 4:2:0 pictures need whole chroma samples.
    if (width % 2 != 0 || height % 2 != 0)
        return fault("has an odd side");
    // Both sides are at most 16384 by now, so the product stays within 268,435,456 and cannot
    // overflow. 16384 x 2440 passes with 39,976,960 pixels, while 16384 x 2442 is refused with
    // 40,009,728.
    if (width * height > max_canvas_area)
        return fault("is over 40 megapixels");
    return {};
}

} // namespace

Result<void> check_job_limits(const job::ExportJob& job)
{
    if (job.fps < 1 || job.fps > max_fps)
        return std::unexpected(CoreError::invalid_input(fmt::format("fps: {} is not from 1 to {}", job.fps, max_fps)));
    PELLIX_TRY(check_canvas(job.layout.width, job.layout.height));
    // The bitrate is not looked at for "gif", so any value passes there.
    if (job.format != "gif" && job.bitrate <= 0)
        return std::unexpected(CoreError::invalid_input(fmt::format("bitrate: {} is not positive", job.bitrate)));
    if (job.frames.empty())
        return std::unexpected(CoreError::invalid_input("frames: the job has no frames"));
    return {};
}

} // namespace pellix_bridge::exporting
