#pragma once

// Every frame of an export through three stages at once, each on its own thread: decoding (the
// screen and camera pictures of each frame), compositing (the compositor and the sink's
// conversion; progress is reported here), and writing (the sink, on the calling thread). Two or
// three frames wait between stages at most, so memory stays flat however long the export.

#include "compositor/compositor.hpp"
#include "export/export_reporter.hpp"
#include "export/frame_reader.hpp"
#include "export/frame_sink.hpp"
#include "export/job/export_job.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::exporting {

inline constexpr std::string_view export_cancelled_message = "Export cancelled.";

struct PictureSources {
    // Null when the movie has no video track (or there is no camera).
    FrameReader* screen = nullptr;
    FrameReader* camera = nullptr;
};

// Draws and writes every frame of `job`, then finishes the sink. The first failure of any stage
// stops them all and is returned; a false from the reporter gives "Export cancelled.".
[[nodiscard]] pellix_core::Result<void> run_frame_pipeline(const job::ExportJob& job,
    compositor::Compositor& compositor, PictureSources sources, FrameSink& sink, ExportReporter& reporter);

} // namespace pellix_bridge::exporting
