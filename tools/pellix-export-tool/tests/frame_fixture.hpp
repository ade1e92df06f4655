/*
 * Lets a test draw a single frame with the export tool and check its pixels. Source pictures are
 * painted with write_png into the fixture's scratch folder; frame then writes the job text beside
 * them, runs the tool as a separate process and reads back the PNG it drew. The free functions at
 * the end probe that picture. Calls within a test share job.json and out.png, so a later frame
 * replaces both.
 */
#pragma once

// Frames drawn by pellix-export-tool from jobs and pictures a test writes, and their pixels.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cursor/png.hpp"
#include "media/read_picture.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace frame_testing {

using pellix_bridge::platform::pictures::Picture;
namespace compositor = pellix_bridge::compositor;

struct Rgb {
    int r, g, b;
};

// Asks color for each pixel, row by row from the top left. Channels are cut to 8 bits, so they
// must lie in 0 to 255; alpha is always 255.
inline void write_png(const std::filesystem::path& path, int width, int height, const std::function<Rgb(int, int)>& color)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = color(x, y);
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                static_cast<std::uint8_t>(c.b), 255});
        }
    pellix_testing::write_content(path,
        *pellix_bridge::cursor::encode_png(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgba));
}

class ExportToolFrame : public ::testing::Test {
protected:
    // A derived fixture that overrides this has to call it first, or grey.png and quarters.png
    // will not exist.
    void SetUp() override
    {
        write_png(m_folder / "grey.png", 320, 180, [](int, int) { return Rgb{128, 128, 128}; });
        // Red, green, blue and white quarters, top left to bottom right.
        write_png(m_folder / "quarters.png", 320, 180, [](int x, int y) {
            if (y < 90)
                return x < 160 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
            return x < 160 ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
        });
    }

    pellix_testing::ProgramResult run(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command{PELLIX_EXPORT_TOOL};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return pellix_testing::run_program(command);
    }

    // The frame drawn for `job` from `screen`, which must succeed.
    Picture frame(const std::string& job, const std::string& screen, const std::string& index = "0")
    {
        pellix_testing::write_content(m_folder / "job.json", job);
        const auto result = run({"frame", (m_folder / "job.json").string(), index, (m_folder / screen).string(),
            (m_folder / "out.png").string()});
        // ASSERT_ macros return without a value, which a function returning a Picture does not
        // allow, so failures are recorded with EXPECT_ and the function goes on.
        EXPECT_EQ(result.exit_code, 0) << result.errors;
        auto picture = pellix_bridge::media::read_picture(m_folder / "out.png");
        EXPECT_TRUE(picture) << (picture ? "" : picture.error().display());
        return picture ? *picture : Picture{};
    }

    pellix_testing::ScratchFolder m_folder;
};

inline Rgb at(const Picture& picture, int x, int y)
{
    // Rows are packed at three bytes a pixel: in a picture 640 wide, (320, 180) starts at byte
    // (180 * 640 + 320) * 3 = 346560. The point must lie inside the picture, as nothing here
    // checks it.
    const std::uint8_t* p = picture.rgb.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
    return {p[0], p[1], p[2]};
}

inline void expect_near(const Picture& picture, int x, int y, Rgb expected, int tolerance)
{
    // Adds the coordinates to a failure's message, which would otherwise show only the channel
    // that differs.
    SCOPED_TRACE(fmt::format("pixel ({}, {})", x, y));
    const Rgb actual = at(picture, x, y);
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

// Unweighted sum from 0 to 765; pure red and pure blue both give 255.
inline int brightness(Rgb c)
{
    return c.r + c.g + c.b;
}

} // namespace frame_testing
