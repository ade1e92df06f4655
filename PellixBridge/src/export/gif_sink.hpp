#pragma once

// The frames of a GIF export: each canvas copied on the compositing thread (the compositor draws
// the next frame into the same memory), then quantised and written by the GIF writer.

#include <filesystem>
#include <memory>

#include "export/frame_sink.hpp"
#include "export/gif/gif_writer.hpp"

namespace pellix_bridge::exporting {

class GifSink final : public FrameSink {
public:
    // Fails with "Could not create the GIF file.".
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<GifSink>> create(
        const std::filesystem::path& path, int width, int height, int fps);

    pellix_core::Result<OutputPicture> convert(const compositor::Canvas& canvas) override;
    pellix_core::Result<void> write(OutputPicture picture, std::size_t index) override;
    pellix_core::Result<void> finish() override;

private:
    explicit GifSink(gif::GifWriter writer)
        : m_writer(std::move(writer))
    {
    }

    gif::GifWriter m_writer;
};

} // namespace pellix_bridge::exporting
