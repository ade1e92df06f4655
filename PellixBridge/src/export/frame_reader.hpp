#pragma once

// The screen or camera pictures of an export, read forward once: for each output frame the latest
// decoded frame presented at or before the frame's recording time. The time is first rounded to
// 1/600 s and then compared exactly with the frame's time stamp, so that a 30 fps frame at
// 33.333 ms shows at an output time of 33 ms, as the preview shows it.
//
// Threads: a reader belongs to one thread (the export's decoding stage); the pictures it gives
// may be read on another thread, each by one thread at a time.

#include <filesystem>
#include <memory>
#include <optional>

#include "compositor/planar_image.hpp"
#include "pellix_core/result.hpp"
#include "platform/ffmpeg/video_reader.hpp"

namespace pellix_bridge::exporting {

// A decoded frame held as long as a frame of the export still needs it.
class SourcePicture {
public:
    // Holds `frame` (a reference, not a copy); frames that are not 4:2:0 are converted once.
    [[nodiscard]] static pellix_core::Result<std::shared_ptr<const SourcePicture>> hold(const AVFrame& frame);

    const compositor::PlanarImage& planes() const { return m_planes; }

private:
    SourcePicture() = default;

    platform::ffmpeg::Frame m_frame;
    compositor::PlanarImage m_planes;
};

class FrameReader {
public:
    // The first video track of the movie at `path`; none when it has no video track. A file that
    // cannot be opened fails with the open's own text, else "Could not read the recording.".
    [[nodiscard]] static pellix_core::Result<std::optional<FrameReader>> open(
        const std::filesystem::path& path, int decoder_threads);

    // The picture for recording time `ms`: the first frame before it, the last after the end, and
    // the frame held already when `ms` goes back (the reader never seeks). Null only for a track
    // without a single frame.
    [[nodiscard]] pellix_core::Result<std::shared_ptr<const SourcePicture>> frame_at(double ms);

private:
    explicit FrameReader(platform::ffmpeg::VideoReader reader)
        : m_reader(std::move(reader))
    {
    }

    bool due(std::int64_t ticks, std::int64_t target) const;
    [[nodiscard]] pellix_core::Result<void> read_next();

    platform::ffmpeg::VideoReader m_reader;
    std::shared_ptr<const SourcePicture> m_current;
    std::shared_ptr<const SourcePicture> m_next;
    std::int64_t m_next_ticks = 0;
    bool m_finished = false;
};

} // namespace pellix_bridge::exporting
