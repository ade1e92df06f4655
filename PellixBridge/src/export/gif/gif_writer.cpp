/*
 * Writes an animated GIF through giflib, one frame at a time. create opens the file and writes the
 * header and loop extension, add_frame adds a control block and an image, and finish writes the
 * end and closes; State, on the heap, is shared by them all. Each frame after the first carries
 * only what changed against the canvas kept in `previous`. A failed frame marks the writer broken,
 * and after that or a finish it takes nothing more.
 */
#include "export/gif/gif_writer.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include "export/gif/changed_area.hpp"
#include "export/gif/frame_delays.hpp"
#include "export/gif/palette_quantizer.hpp"

namespace pellix_bridge::exporting::gif {

using pellix_core::CoreError;
using pellix_core::Result;

namespace {

// A GIF stores its sides in 16 bits.
constexpr int largest_side = 65535;
// giflib's output is gathered and written in pieces of about this size.
constexpr std::size_t flush_size = 1 << 20;

CoreError not_created()
{
    return CoreError::platform("Could not create the GIF file.");
}
CoreError not_finished()
{
    return CoreError::platform("Could not finish the GIF.");
}

// Bits of the smallest GIF colour table (2 to 256 entries, a power of two) that holds `colours`.
int table_bits(std::size_t colours)
{
    // Starts at 1 because a table has at least two entries; 5 colours need 3 bits (8 entries), 200
    // need 8 (256).
    int bits = 1;
    while ((std::size_t{1} << bits) < colours)
        ++bits;
    return bits;
}

} // namespace

struct GifWriter::State {
    ~State()
    {
        // giflib is closed first, since closing it still calls write_out, which may need the
        // descriptor. After finish both are cleared and nothing is left to do.
        if (gif != nullptr) {
            int ignored = 0;
            EGifCloseFile(gif, &ignored);
        }
        if (descriptor >= 0)
            ::close(descriptor);
    }

    // giflib's output function: everything goes through `pending` into the file.
    static int write_out(GifFileType* file, const GifByteType* bytes, int length)
    {
        auto* state = static_cast<State*>(file->UserData);
        state->pending.insert(state->pending.end(), bytes, bytes + length);
        if (state->pending.size() >= flush_size)
            state->flush();
        // A count short of `length` tells giflib that the write failed, and its call then returns
        // an error.
        return state->write_failed ? 0 : length;
    }

    void flush()
    {
        // write may take only part of the bytes, so the loop goes on from `done`; an interrupted
        // call is repeated. After a failure the bytes are dropped all the same, so `pending` does
        // not grow.
        std::size_t done = 0;
        while (!write_failed && done < pending.size()) {
            const ssize_t written = ::write(descriptor, pending.data() + done, pending.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                write_failed = true;
            else
                done += static_cast<std::size_t>(written);
        }
        pending.clear();
    }

    bool put_extension(int code, std::span<const GifByteType> bytes)
    {
        return EGifPutExtension(gif, code, static_cast<int>(bytes.size()), bytes.data()) == GIF_OK;
    }

    bool put_loop_for_ever()
    {
        static constexpr char application[] = "NETSCAPE2.0";
        // Sub-block 1 holds the loop count, 16 bits little-endian; 0 loops for ever.
        static constexpr std::array<GifByteType, 3> loop = {1, 0, 0};
        return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
            EGifPutExtensionBlock(gif, 11, application) == GIF_OK &&
            EGifPutExtensionBlock(gif, static_cast<int>(loop.size()), loop.data()) == GIF_OK &&
            EGifPutExtensionTrailer(gif) == GIF_OK;
    }

    bool put_control(std::optional<int> transparent)
    {
        GraphicsControlBlock control{};
        // Each frame stays in place under the next one; without that, a frame holding only the
        // changed rectangle would not complete the picture.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        // `frames` is still this frame's index here, as add_frame counts it only after it is
        // written.
        control.DelayTime = frame_delay_centiseconds(frames, fps);
        control.TransparentColor = transparent.value_or(NO_TRANSPARENT_COLOR);
        std::array<GifByteType, 4> bytes{};
        const std::size_t length = EGifGCBToExtension(&control, bytes.data());
        return put_extension(GRAPHICS_EXT_FUNC_CODE, std::span(bytes.data(), length));
    }

    bool put_image(Area area)
    {
        std::array<GifColorType, 256> colours{};
        for (std::size_t i = 0; i < image.palette.size(); ++i)
            colours[i] = {image.palette[i].r, image.palette[i].g, image.palette[i].b};
        const int bits = table_bits(image.palette.size());
        ColorMapObject table{1 << bits, bits, false, colours.data()};
        // The rows go out as one run of pixels: giflib counts them over the whole image, not by
        // line.
        return EGifPutImageDesc(gif, area.x, area.y, area.width, area.height, false, &table) == GIF_OK &&
            EGifPutLine(gif, image.indices.data(), static_cast<int>(image.indices.size())) == GIF_OK;
    }

    // A frame that changes nothing: one transparent pixel.
    bool put_unchanged()
    {
        // Index 0 is the transparent colour, so the pixel shows what lies beneath, and the frame
        // still takes up its delay.
        image.palette.assign(2, PaletteColor{});
        image.indices.assign(1, 0);
        return put_control(0) && put_image({0, 0, 1, 1});
    }

    bool put_frame(const compositor::Canvas& frame)
    {
        // The comparison is between canvases, not palette colours, so colour loss in quantizing
        // never counts as a change.
        const std::optional<Area> area = frames == 0 ? Area{0, 0, width, height} : changed_area(previous, frame);
        if (!area)
            return put_unchanged();
        quantizer.quantize(frame, *area, image);
        if (!put_control(std::nullopt) || !put_image(*area))
            return false;
        // Outside the changed rectangle the two frames are alike already.
        for (int y = area->y; y < area->y + area->height; ++y)
            std::copy_n(frame.row(y) + area->x, area->width, previous.row(y) + area->x);
        return true;
    }

    int descriptor = -1;
    GifFileType* gif = nullptr;
    std::vector<GifByteType> pending;
    bool write_failed = false;
    // Set by a failed call; every later one fails too.
    bool broken = false;
    bool finished = false;
    int width = 0;
    int height = 0;
    int fps = 0;
    std::int64_t frames = 0;
    // The frame before, as written.
    compositor::Canvas previous;
    PaletteQuantizer quantizer;
    IndexedImage image;
};

GifWriter::GifWriter(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

// giflib keeps a pointer to State; as only the unique_ptr moves, that pointer stays good.
GifWriter::GifWriter(GifWriter&&) noexcept = default;
GifWriter& GifWriter::operator=(GifWriter&&) noexcept = default;
GifWriter::~GifWriter() = default;

Result<GifWriter> GifWriter::create(const std::filesystem::path& file, int width, int height, int fps)
{
    // giflib counts a frame's pixels in an int.
    const bool countable = static_cast<std::int64_t>(width) * height <= INT_MAX;
    if (width < 1 || height < 1 || width > largest_side || height > largest_side || !countable || fps < 1)
        return std::unexpected(not_created());
    auto state = std::make_unique<State>();
    state->width = width;
    state->height = height;
    state->fps = fps;
    state->descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (state->descriptor < 0)
        return std::unexpected(not_created());
    int error = 0;
    state->gif = EGifOpen(state.get(), &State::write_out, &error);
    if (state->gif == nullptr)
        return std::unexpected(not_created());
    // Extensions need GIF89a, and the version goes out with the screen descriptor, so it is chosen
    // first. No global colour table is written: each image brings its own.
    EGifSetGifVersion(state->gif, true);
    if (EGifPutScreenDesc(state->gif, width, height, 8, 0, nullptr) != GIF_OK || !state->put_loop_for_ever())
        return std::unexpected(not_created());
    state->previous = compositor::Canvas(width, height);
    return GifWriter(std::move(state));
}

Result<void> GifWriter::add_frame(const compositor::Canvas& frame)
{
    State& state = *m_state;
    if (state.broken || state.finished)
        return std::unexpected(not_finished());
    if (frame.width() != state.width || frame.height() != state.height || !state.put_frame(frame)) {
        // A failure may leave half a frame in the stream, so no later frame can follow it.
        state.broken = true;
        return std::unexpected(not_finished());
    }
    ++state.frames;
    return {};
}

Result<void> GifWriter::finish()
{
    State& state = *m_state;
    if (state.broken || state.finished)
        return std::unexpected(not_finished());
    state.finished = true;
    int error = 0;
    // Closing writes the trailer through write_out, so the last flush must come after it and
    // before the descriptor is closed.
    const int closed = EGifCloseFile(state.gif, &error);
    state.gif = nullptr;
    state.flush();
    const int descriptor = std::exchange(state.descriptor, -1);
    const bool file_closed = ::close(descriptor) == 0;
    // A file without a single frame counts as a failure too.
    if (closed != GIF_OK || state.write_failed || !file_closed || state.frames == 0)
        return std::unexpected(not_finished());
    return {};
}

std::int64_t GifWriter::frames_written() const
{
    return m_state->frames;
}

} // namespace pellix_bridge::exporting::gif
