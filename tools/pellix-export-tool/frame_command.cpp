/*
 * Draws a single frame of an export job from still pictures and saves it as a PNG. The arguments
 * are first parsed into a FrameArguments, then draw reads the job, loads the pictures, renders
 * through the compositor and writes the canvas. Problems with the command line travel as plain
 * text and problems met while drawing as a CoreError, which keeps the two kinds of failure apart
 * for the caller.
 */
#include "frame_command.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "compositor/compositor.hpp"
#include "compositor/planar_image.hpp"
#include "cursor/png.hpp"
#include "export/job/read_export_job.hpp"
#include "media/read_picture.hpp"

namespace pellix_export_tool {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
namespace compositor = pellix_bridge::compositor;

// camera and caption are optional so that an absent option differs from an empty value. progress
// stays 0 unless given, and is handed to the compositor whether or not there is a caption.
struct FrameArguments {
    std::string job;
    std::size_t index = 0;
    std::string screen;
    std::optional<std::string> camera;
    std::optional<std::string> caption;
    double progress = 0;
    std::string output;
};

std::optional<double> number_of(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed: for "0.5x" parsing stops at the x, end falls short of the
    // text's end, and the result is empty.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::expected<FrameArguments, std::string> parse(std::span<const std::string> arguments)
{
    std::vector<std::string> positional;
    FrameArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Whatever is not one of the three options counts as positional, so options may stand
        // anywhere, and an unknown option is counted among the four positional arguments.
        if (option != "--camera" && option != "--caption" && option != "--progress") {
            positional.push_back(option);
            continue;
        }
        // Checked before the index moves on, since the last argument has no successor to read as
        // its value.
        if (i + 1 == arguments.size()) {
            const char* wanted = option == "--camera" ? "a picture" : option == "--caption" ? "a text" : "a number";
            return std::unexpected(option + " needs " + wanted);
        }
        // Stepping the index here keeps the value from being seen again as a positional argument,
        // and lets a value begin with dashes.
        const std::string& value = arguments[++i];
        if (option == "--camera") {
            parsed.camera = value;
        } else if (option == "--caption") {
            parsed.caption = value;
        } else {
            const std::optional<double> progress = number_of(value);
            if (!progress)
                return std::unexpected("--progress takes a number from 0 to 1");
            parsed.progress = *progress;
        }
    }
    if (positional.size() != 4)
        return std::unexpected("frame takes a job, a frame index, a screen picture and an output file");
    parsed.job = positional[0];
    const std::string& index = positional[1];
    // from_chars accepts no minus sign for an unsigned type, so "-1" is refused here instead of
    // wrapping to a huge index.
    const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), parsed.index);
    if (index.empty() || error != std::errc{} || end != index.data() + index.size())
        return std::unexpected("the frame index must be a whole number from 0");
    parsed.screen = positional[2];
    parsed.output = positional[3];
    return parsed;
}

Result<std::string> read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(CoreError::not_found("no job file " + path));
    // The extra parentheses around the first iterator stop the line from being read as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::unexpected(CoreError::platform("could not read " + path));
    return text;
}

// Rows of R, G, B, A, the premultiplied canvas undone.
std::vector<std::uint8_t> rgba_of(const compositor::Canvas& canvas)
{
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(canvas.width()) * canvas.height() * 4);
    // Divides the alpha back out, rounding to nearest: channel 64 at alpha 128 gives (16320 + 64)
    // / 128 = 128. A fully transparent pixel has no colour to recover and would divide by zero, so
    // it becomes 0.
    const auto undo = [](std::uint32_t channel, std::uint32_t alpha) {
        return static_cast<std::uint8_t>(alpha == 0 ? 0 : (channel * 255 + alpha / 2) / alpha);
    };
    for (const std::uint32_t pixel : canvas.pixels()) {
        const compositor::Channels c = compositor::channels_of(pixel);
        rgba.insert(rgba.end(), {undo(c.r, c.a), undo(c.g, c.a), undo(c.b, c.a), static_cast<std::uint8_t>(c.a)});
    }
    return rgba;
}

Result<void> write_png(const std::string& path, const compositor::Canvas& canvas)
{
    const std::optional<std::string> png = pellix_bridge::cursor::encode_png(
        static_cast<std::uint32_t>(canvas.width()), static_cast<std::uint32_t>(canvas.height()), rgba_of(canvas));
    if (!png)
        return std::unexpected(CoreError::platform("could not encode the frame as PNG"));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png->data(), static_cast<std::streamsize>(png->size()));
    // Closing before the test flushes the buffered bytes, so a failure in that last write is seen
    // too. A file that could not be opened also leaves the stream failed, so one test covers both.
    out.close();
    if (!out)
        return std::unexpected(CoreError::platform("could not write " + path));
    return {};
}

Result<std::string> draw(const FrameArguments& arguments)
{
    const std::string text = PELLIX_TRY(read_text(arguments.job));
    auto job = pellix_bridge::exporting::job::read_export_job(text);
    if (!job)
        return std::unexpected(CoreError::invalid_input("invalid export job: " + job.error().display()));
    // Indices count from 0: a job with one frame accepts 0 and refuses 1.
    if (arguments.index >= job->frames.size())
        return std::unexpected(CoreError::invalid_input(
            "the job has no frame " + std::to_string(arguments.index) + " (it has "
            + std::to_string(job->frames.size()) + ")"));
    const compositor::Planar420Picture screen(PELLIX_TRY(pellix_bridge::media::read_picture(arguments.screen)));
    std::optional<compositor::Planar420Picture> camera;
    if (arguments.camera) {
        auto picture = pellix_bridge::media::read_picture(*arguments.camera);
        if (!picture)
            return std::unexpected(picture.error());
        camera.emplace(*picture);
    }
    // The compositor is given pointers to these views, so the views and the pictures behind them
    // are kept in this scope until the frame is drawn.
    const compositor::PlanarImage screen_view = screen.view();
    std::optional<compositor::PlanarImage> camera_view;
    if (camera)
        camera_view = camera->view();

    // frame is bound as a reference, so the compositor has to stay alive until the PNG is written.
    // Its warnings are read only after rendering, when those of this frame can be among them.
    compositor::Compositor frames(*job);
    const compositor::Canvas& frame = frames.render(job->frames[arguments.index], &screen_view,
        camera_view ? &*camera_view : nullptr, arguments.caption, arguments.progress);
    PELLIX_TRY(write_png(arguments.output, frame));
    return nlohmann::json{{"frame", arguments.output}, {"warnings", frames.warnings()}}.dump();
}

} // namespace

CommandOutcome run_frame(std::span<const std::string> arguments)
{
    auto parsed = parse(arguments);
    if (!parsed)
        return std::unexpected(parsed.error());
    return draw(*parsed);
}

} // namespace pellix_export_tool
