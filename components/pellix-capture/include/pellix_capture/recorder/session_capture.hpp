#pragma once

// The real running capture of a recording, as the recording flow assembles it: the capture
// session (screen stream and audio) or, for a cable-connected device, its device capture; the
// camera; the cursor sampler; the key monitor with the keys log. Every part but the pipeline is
// optional.
//
// Released in this order, whether stopped first or not: the session, the camera, the device
// source, the pipeline reference, the cursor sampler, the key monitor, the keys log. The stream and
// the devices go before the pipeline so that no sample arrives at a pipeline that is going away.

#include <memory>
#include <optional>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_capture/recorder/running_capture.hpp"
#include "pellix_capture/session/capture_session.hpp"
#include "pellix_capture/telemetry/cursor_sampler.hpp"
#include "pellix_capture/telemetry/keys_log.hpp"
#include "pellix_macos_bridge/capture.hpp"

namespace pellix_capture::recorder {

struct CaptureParts {
    // Never null: the session's pipeline, or the device recording's own.
    std::shared_ptr<pipeline::CapturePipeline> pipeline;
    // Absent for a device recording.
    std::optional<session::CaptureSession> session{};
    std::optional<pellix_macos_bridge::ffi::DeviceCapture> camera{};
    std::optional<pellix_macos_bridge::ffi::DeviceCapture> device_source{};
    std::optional<telemetry::CursorSampler> cursor{};
    std::optional<pellix_macos_bridge::ffi::KeyMonitor> key_monitor{};
    // Present together with the key monitor.
    std::shared_ptr<telemetry::KeysLog> keys_log{};
};

class SessionCapture final : public RunningCapture {
public:
    explicit SessionCapture(CaptureParts parts);
    ~SessionCapture() override;

    pipeline::CapturePipeline& pipeline() override;
    bool stop_cursor() override;
    // The monitor goes first, so that no key arrives while the log is closed.
    bool stop_keys() override;
    [[nodiscard]] pellix_core::Result<void> stop_stream() override;
    void stop_devices() override;

private:
    CaptureParts m_parts;
};

} // namespace pellix_capture::recorder
