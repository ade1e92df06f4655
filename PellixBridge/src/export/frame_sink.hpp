#pragma once

// Where the export's frames go: a movie or a GIF. The pipeline hands each drawn canvas to
// convert() on the compositing thread, then the result to write() on the writing thread, frame by
// frame in order; finish() follows the last write. Errors come worded for the reply.

#include <cstddef>

#include "compositor/canvas.hpp"
#include "pellix_core/result.hpp"
#include "platform/ffmpeg/handles.hpp"

namespace pellix_bridge::exporting {

// A frame in the writer's form: a 4:2:0 picture for the video encoders, or a copy of the canvas.
struct OutputPicture {
    platform::ffmpeg::Frame yuv;
    compositor::Canvas canvas;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;

    [[nodiscard]] virtual pellix_core::Result<OutputPicture> convert(const compositor::Canvas& canvas) = 0;
    [[nodiscard]] virtual pellix_core::Result<void> write(OutputPicture picture, std::size_t index) = 0;
    [[nodiscard]] virtual pellix_core::Result<void> finish() = 0;
};

} // namespace pellix_bridge::exporting
