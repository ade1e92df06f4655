/*
 * Turns face samples into the JSON text of the track file and reads such text back as points.
 * Writing gives one array of objects with time, position and size; reading also takes the short
 * form [t, x, y] and leaves the size out. Reading is all or nothing, so that load_face_points can
 * take a refusal as the sign to track again.
 */
#include "pellix_render/face/face_track_file.hpp"

#include <array>

#include "pellix_core/json/codec.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_macos_bridge/analysis.hpp"

namespace pellix_render::face {
namespace {

namespace json = pellix_core::json;

// A null pointer is what a missing key gives, so absent and null values are refused alike, before
// read_float is asked.
bool read_number(const json::Node* node, double& out)
{
    return node != nullptr && node->kind() != json::Node::Kind::Null && json::read_float(*node, out).has_value();
}

std::optional<FacePoint> read_point(const json::Node& element)
{
    FacePoint point;
    if (const json::Node::Array* numbers = element.as_array()) {
        // Exactly three numbers: [1200, 0.5, 0.4] is a point at time 1200, while a fourth element,
        // even a size, refuses it. The object form ignores further keys, which is how the written
        // "size" gets by.
        if (numbers->size() != 3 || !read_number(&(*numbers)[0], point.t) || !read_number(&(*numbers)[1], point.x)
            || !read_number(&(*numbers)[2], point.y))
            return std::nullopt;
        return point;
    }
    if (element.as_object() == nullptr || !read_number(element.find("t"), point.t)
        || !read_number(element.find("x"), point.x) || !read_number(element.find("y"), point.y))
        return std::nullopt;
    return point;
}

} // namespace

std::string face_track_text(std::span<const pellix_macos_bridge::ffi::FaceSample> samples)
{
    json::TextWriter writer;
    writer.begin_array();
    for (const pellix_macos_bridge::ffi::FaceSample& sample : samples) {
        writer.begin_object();
        writer.key("t");
        writer.floating(sample.t);
        writer.key("x");
        writer.floating(sample.x);
        writer.key("y");
        writer.floating(sample.y);
        writer.key("size");
        writer.floating(sample.size);
        writer.end_object();
    }
    writer.end_array();
    // Only text that is not UTF-8 fails the writer, and keys and numbers are all there is.
    return std::move(writer).finish().value();
}

// An empty array is a valid result with no points, not a failure, so a movie in which no face was
// found is not tracked again on each load. The points come back in file order; the caller sorts
// them.
std::optional<std::vector<FacePoint>> read_face_track_text(std::string_view text)
{
    const auto tree = json::parse(text);
    if (!tree)
        return std::nullopt;
    const json::Node::Array* elements = tree->as_array();
    if (elements == nullptr)
        return std::nullopt;
    std::vector<FacePoint> points;
    points.reserve(elements->size());
    for (const json::Node& element : *elements) {
        const std::optional<FacePoint> point = read_point(element);
        // One bad element refuses the whole text, so a damaged track is never used with gaps in
        // it.
        if (!point)
            return std::nullopt;
        points.push_back(*point);
    }
    return points;
}

} // namespace pellix_render::face
