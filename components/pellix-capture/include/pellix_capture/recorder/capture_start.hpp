#pragma once

// Assembles the running capture of a recording in its bundle folder, beside start_session: the
// movie writers, the capture session (screen stream and audio) or, for a cable-connected device,
// the device capture with its own pipeline; then the camera, the separately recorded pointer and
// the shortcut monitor with its log. Writers and pipelines are made here and in start_session
// only.
//
// Threads: blocks its caller as start_session does (up to about 30 seconds); the parts then run
// on their own threads until the returned capture is stopped or released.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_capture/recorder/running_capture.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_capture::recorder {

struct CaptureStart {
    const pellix_macos_bridge::ffi::BridgeApi& bridge;
    const pellix_core::domain::capture::RecordingRequest& request;
    // The bundle folder, which exists; "recording.mov" and the other files go into it.
    std::filesystem::path bundle;
    std::uint32_t capture_fps;
    // Told once when a stream ends by itself or the movie's writer can no longer write.
    pipeline::StreamStopFn stream_stop;
};

// Starts the capture of `start.request`. Parts that are optional and cannot start are logged as
// warnings (target pellix_capture::session) and left out: the camera ("camera unavailable;
// recording without it"), the separate pointer ("cursor recording unavailable") and the shortcuts
// ("shortcut recording unavailable"; refused input monitoring is not warned about). Errors: the
// device's dimensions, the writer's, start_session's and the device capture's. Nothing of the
// bundle is deleted; what was made before a failure is released.
[[nodiscard]] pellix_core::Result<std::unique_ptr<RunningCapture>> start_capture(const CaptureStart& start);

} // namespace pellix_capture::recorder
