/*
 * Decodes a GIF with giflib into plain values a test can compare: the size, the loop count, and a
 * delay and full canvas for each image. read_gif loads the whole file, then paints the images in
 * file order onto one running canvas and stores a copy after each, so delays and frames share
 * their indices. loop_count_in looks through the file's own extension blocks first, then those of
 * each image until one yields a count.
 */
#pragma once

// A GIF read back whole by giflib, every frame laid over the ones before it as a viewer shows it:
// what the tests compare with the canvases they drew.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "compositor/canvas.hpp"

namespace pellix_bridge::exporting::gif::testing {

struct ReadGif {
    int width = 0;
    int height = 0;
    // The NETSCAPE2.0 loop count; none without that extension.
    std::optional<int> loop_count;
    std::vector<int> delays;
    // Opaque ARGB32, as seen after each frame.
    std::vector<compositor::Canvas> frames;
};

inline std::optional<int> loop_count_in(const ExtensionBlock* blocks, int count)
{
    // The name block needs a data block after it, so the last block is not tried as a name, and a
    // count of 0 skips the loop.
    for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock& application = blocks[i];
        const ExtensionBlock& data = blocks[i + 1];
        // The count is little-endian: bytes 0x2C, 0x01 give 300.
        if (application.Function == APPLICATION_EXT_FUNC_CODE && application.ByteCount == 11 &&
            std::string(reinterpret_cast<const char*>(application.Bytes), 11) == "NETSCAPE2.0" &&
            data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3 && data.Bytes[0] == 1)
            return data.Bytes[1] | data.Bytes[2] << 8;
    }
    return std::nullopt;
}

// None, with the reason in `error`, when giflib cannot read the file.
inline std::optional<ReadGif> read_gif(const std::filesystem::path& file, std::string& error)
{
    int code = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &code);
    if (gif == nullptr) {
        error = GifErrorString(code);
        return std::nullopt;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        // Read before DGifCloseFile, which frees the structure holding the code.
        error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return std::nullopt;
    }
    ReadGif read;
    read.width = gif->SWidth;
    read.height = gif->SHeight;
    read.loop_count = loop_count_in(gif->ExtensionBlocks, gif->ExtensionBlockCount);
    compositor::Canvas shown(read.width, read.height);
    shown.fill(0xFF000000);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // Tests for presence, not value, so a stored count of 0 is kept.
        if (!read.loop_count)
            read.loop_count = loop_count_in(image.ExtensionBlocks, image.ExtensionBlockCount);
        GraphicsControlBlock control{};
        // A zeroed field would name palette index 0 as transparent and drop those pixels in frames
        // without a control block.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        // A delay of -1 marks a frame without a control block, distinct from a stored delay of 0.
        if (DGifSavedExtensionToGCB(gif, i, &control) != GIF_OK)
            control.DelayTime = -1;
        read.delays.push_back(control.DelayTime);
        const ColorMapObject* table = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& place = image.ImageDesc;
        for (int y = 0; y < place.Height; ++y) {
            for (int x = 0; x < place.Width; ++x) {
                const int index = image.RasterBits[y * place.Width + x];
                const bool inside = place.Left + x < read.width && place.Top + y < read.height;
                if (!inside || index == control.TransparentColor || table == nullptr || index >= table->ColorCount)
                    continue;
                const GifColorType colour = table->Colors[index];
                shown.row(place.Top + y)[place.Left + x] =
                    0xFF000000u | std::uint32_t{colour.Red} << 16 | std::uint32_t{colour.Green} << 8 | colour.Blue;
            }
        }
        read.frames.push_back(shown);
    }
    DGifCloseFile(gif, &code);
    return read;
}

} // namespace pellix_bridge::exporting::gif::testing
