#pragma once

// The movie sizes of what the media module captures: the writer takes even sizes only.

#include <cstdint>

#include "pellix_encoder/writer/settings.hpp"
#include "pellix_macos_bridge/capture.hpp"

namespace pellix_capture::recorder {

// Each side raised to at least 2 and rounded up to even, at 30 frames per second.
pellix_encoder::writer::VideoSettings camera_video(const pellix_macos_bridge::ffi::PixelSize& size);

// The sides as for a camera; the capture frame rate at most 60, and 1 for 0.
pellix_encoder::writer::VideoSettings device_video(
    const pellix_macos_bridge::ffi::PixelSize& size, std::uint32_t capture_fps);

} // namespace pellix_capture::recorder
