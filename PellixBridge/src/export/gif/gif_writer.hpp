#pragma once

// An animated GIF written frame by frame through giflib: looping for ever, every frame with a
// palette of its own made by our quantiser and a delay from frame_delays.hpp, so that the frames
// together last exactly as long as the export. A frame carries only the rectangle that changed
// since the frame before it, which stays in place under it.
//
// Used by one thread at a time. Failures carry the texts the export reply shows: "Could not create
// the GIF file." when the file cannot be made, "Could not finish the GIF." for a frame or a file
// that cannot be written; after a failure every call fails so. A writer dropped without `finish`
// closes its file, which is then no complete GIF and is the caller's to remove.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "compositor/canvas.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::exporting::gif {

class GifWriter {
public:
    // Creates or empties `file`. `width` and `height` 1 to 65535 with fewer than 2^31 pixels, `fps`
    // 1 or more.
    [[nodiscard]] static pellix_core::Result<GifWriter> create(
        const std::filesystem::path& file, int width, int height, int fps);

    GifWriter(GifWriter&&) noexcept;
    GifWriter& operator=(GifWriter&&) noexcept;
    ~GifWriter();

    // The next frame, opaque, of the writer's size (any other size fails).
    [[nodiscard]] pellix_core::Result<void> add_frame(const compositor::Canvas& frame);

    // Ends the file and closes it; fails when no frame was added, as a GIF without images is one
    // that readers refuse.
    [[nodiscard]] pellix_core::Result<void> finish();

    std::int64_t frames_written() const;

private:
    struct State;
    explicit GifWriter(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace pellix_bridge::exporting::gif
