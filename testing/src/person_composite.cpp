/*
 * Makes test pictures of a person in front of a background, together with the exact mask of the
 * person, and scores a predicted mask against such a mask. Loading runs ffmpeg for the photo and
 * for each background and keeps the raw RGBA pixels; composing then works from memory and leaves
 * the compositor unchanged. The person is cut out by a fixed polygon in crop coordinates, so the
 * true mask is known without any segmentation and has hard edges.
 */
#include "pellix_testing/person_composite.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "pellix_testing/run_program.hpp"

namespace pellix_testing {
namespace {

// The person in astronaut.png (512 × 512), above the helmet she holds: rows 0 to 340, traced by
// hand around hair, face, neck ring and shoulders, clockwise from the top of the head.
constexpr int crop_width = 512;
constexpr int crop_height = 340;
constexpr std::array<std::pair<double, double>, 34> person_outline{{
    {215, 15}, {250, 17}, {280, 30}, {298, 55}, {302, 85}, {296, 112}, {283, 128}, {272, 140}, {268, 155},
    {285, 165}, {298, 185}, {305, 215}, {310, 238}, {330, 252}, {345, 272}, {355, 300}, {362, 340}, {25, 340},
    {30, 315}, {42, 285}, {60, 258}, {85, 238}, {110, 222}, {113, 200}, {120, 180}, {135, 163}, {160, 150},
    {178, 140}, {172, 125}, {163, 110}, {155, 92}, {153, 68}, {160, 45}, {185, 25},
}};

// Even-odd test: a ray runs from the point towards larger x, and each outline edge it crosses
// flips the answer.
bool inside_outline(double x, double y)
{
    bool inside = false;
    // `j` trails `i` by one and starts at the last vertex, so the edge that closes the outline is
    // tested too.
    for (std::size_t i = 0, j = person_outline.size() - 1; i < person_outline.size(); j = i++) {
        const auto [xi, yi] = person_outline[i];
        const auto [xj, yj] = person_outline[j];
        // The uneven comparison counts a shared vertex once and skips horizontal edges, so the
        // division never sees zero. For (200, 300), the edge from (355, 300) to (362, 340) crosses
        // at x 355 and flips; the one between (30, 315) and (42, 285) crosses at 36 and does not.
        // One flip means inside.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// A picture decoded by ffmpeg into RGBA at exactly `width` × `height`.
std::optional<std::vector<std::uint8_t>> load_rgba(
    const std::filesystem::path& picture, const std::string& filter, int width, int height, std::string& error)
{
    const ProgramResult decoded = run_program({"ffmpeg", "-nostdin", "-v", "error", "-i", picture.string(), "-vf",
        filter, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // The exact size matters because later code indexes the pixels by width and height without
    // checking again.
    if (decoded.exit_code != 0 || decoded.output.size() != size) {
        error = picture.string() + ": " + decoded.errors;
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(decoded.output.begin(), decoded.output.end());
}

} // namespace

std::filesystem::path skimage_pictures()
{
    return "/usr/lib/python3/dist-packages/skimage/data";
}

// The order gives the background index that compose takes.
std::vector<std::string> person_backgrounds()
{
    return {"coffee.png", "motorcycle_left.png", "rocket.jpg", "brick.png"};
}

std::optional<PersonCompositor> PersonCompositor::load(int width, int height, std::string& error)
{
    PersonCompositor compositor;
    compositor.m_width = width;
    compositor.m_height = height;
    compositor.m_photo_height = 2 * height;
    // Multiplies before dividing to keep precision: a height of 360 gives a photo 720 high and
    // 368640 / 340 = 1084 wide, rounded down.
    compositor.m_photo_width = 2 * height * crop_width / crop_height;
    const std::string photo_filter = "crop=" + std::to_string(crop_width) + ":" + std::to_string(crop_height)
        + ":0:0,scale=" + std::to_string(compositor.m_photo_width) + ":" + std::to_string(compositor.m_photo_height)
        + ":flags=area";
    auto photo = load_rgba(skimage_pictures() / "astronaut.png", photo_filter, compositor.m_photo_width,
        compositor.m_photo_height, error);
    if (!photo)
        return std::nullopt;
    compositor.m_photo = std::move(*photo);
    const std::string background_filter
        = "scale=" + std::to_string(width) + ":" + std::to_string(height) + ",format=rgba";
    // One background that fails to load fails the whole load, so a loaded compositor has the full
    // list.
    for (const std::string& name : person_backgrounds()) {
        auto background = load_rgba(skimage_pictures() / name, background_filter, width, height, error);
        if (!background)
            return std::nullopt;
        compositor.m_backgrounds.push_back(std::move(*background));
    }
    return compositor;
}

PersonFrame PersonCompositor::compose(std::size_t background, const PersonPose& pose) const
{
    PersonFrame frame;
    frame.width = m_width;
    frame.height = m_height;
    // Copies the background as the canvas to draw on. The index wraps round, so 5 picks the same
    // one as 1.
    frame.rgba = m_backgrounds.at(background % m_backgrounds.size());
    frame.person.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), 0);
    // Frame pixels per crop pixel, and where the crop's top-left corner lands.
    const double scale = pose.height_fraction * m_height / crop_height;
    const double left = pose.centre_x * m_width - crop_width * scale / 2;
    // The crop's lower edge rests on the frame's lower edge. With a height fraction of 0.5 in a
    // frame 360 high, the crop covers 180 rows and starts at row 180.
    const double top = m_height - crop_height * scale;
    const double photo_scale = static_cast<double>(m_photo_height) / crop_height;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            // Works backwards from the centre of each frame pixel to a point in the crop, so
            // enlarging the person leaves no holes.
            double u = (x + 0.5 - left) / scale;
            const double v = (y + 0.5 - top) / scale;
            if (pose.mirrored)
                u = crop_width - u;
            if (u < 0 || v < 0 || u >= crop_width || v >= crop_height || !inside_outline(u, v))
                continue;
            const auto pixel = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
            frame.person[pixel] = 1;
            // The photo width was rounded down, so a point near the right edge can land one past
            // it: 511.9 × 720 / 340 is 1084 in a photo 1084 wide, and is held to 1083.
            const int px = std::min(static_cast<int>(u * photo_scale), m_photo_width - 1);
            const int py = std::min(static_cast<int>(v * photo_scale), m_photo_height - 1);
            const std::uint8_t* source
                = m_photo.data() + (static_cast<std::size_t>(py) * static_cast<std::size_t>(m_photo_width) + static_cast<std::size_t>(px)) * 4;
            // Copies red, green and blue only; the alpha stays that of the background.
            std::copy(source, source + 3, frame.rgba.begin() + static_cast<std::ptrdiff_t>(pixel * 4));
        }
    }
    return frame;
}

// Intersection over union of the two masks, over the length of the shorter one. Alpha {200, 200,
// 0} against person {1, 0, 1} shares one pixel out of three and scores 0.33. Two empty masks agree
// fully and score 1.
double mask_iou(const std::vector<std::uint8_t>& alpha, const std::vector<std::uint8_t>& person)
{
    std::size_t both = 0;
    std::size_t either = 0;
    for (std::size_t index = 0; index < std::min(alpha.size(), person.size()); ++index) {
        const bool predicted = alpha[index] >= 128;
        const bool actual = person[index] != 0;
        both += predicted && actual ? 1 : 0;
        either += predicted || actual ? 1 : 0;
    }
    return either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
}

} // namespace pellix_testing
