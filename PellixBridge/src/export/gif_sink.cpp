/*
 * Adapts the GIF writer to the frame sink interface: convert leaves the YUV part empty, and write
 * does the encoding.
 */
#include "export/gif_sink.hpp"

namespace pellix_bridge::exporting {

using pellix_core::Result;

Result<std::unique_ptr<GifSink>> GifSink::create(const std::filesystem::path& path, int width, int height, int fps)
{
    auto writer = PELLIX_TRY(gif::GifWriter::create(path, width, height, fps));
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<GifSink>(new GifSink(std::move(writer)));
}

Result<OutputPicture> GifSink::convert(const compositor::Canvas& canvas)
{
    return OutputPicture{.yuv = {}, .canvas = canvas};
}

// The index is ignored; frames enter the file in call order.
Result<void> GifSink::write(OutputPicture picture, std::size_t)
{
    return m_writer.add_frame(picture.canvas);
}

Result<void> GifSink::finish()
{
    return m_writer.finish();
}

} // namespace pellix_bridge::exporting
