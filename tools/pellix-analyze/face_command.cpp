/*
 * Prints face data at two levels: the bridge's samples of a movie file, and the points the render
 * service gives for a recording in a library. The first needs no library and reuses the formatter
 * of the face track file; the second opens the library, creates a service on it and writes the
 * JSON here.
 */
#include "face_command.hpp"

#include <filesystem>
#include <memory>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_macos_bridge/analysis.hpp"
#include "pellix_render/face/face_track_file.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_storage/library/library.hpp"

namespace pellix_analyze {
namespace {

using pellix_core::Result;
namespace json = pellix_core::json;
namespace ffi = pellix_macos_bridge::ffi;

Result<std::string> face_track_text(const std::filesystem::path& movie)
{
    const auto samples = PELLIX_TRY(ffi::face_track(ffi::BridgeApi::linked(), movie));
    // Calls the render library's function of the same name, which formats samples; this one takes
    // a movie path.
    return pellix_render::face::face_track_text(samples);
}

Result<std::string> face_points_text(const std::string& id_text, const std::filesystem::path& data_dir)
{
    const auto id = PELLIX_TRY(pellix_core::domain::recording::RecordingId::parse(id_text));
    auto library = PELLIX_TRY(pellix_storage::library::Library::open(data_dir));
    const auto service = pellix_render::service::RenderService::create(
        std::make_shared<pellix_storage::library::Library>(std::move(library)), ffi::BridgeApi::linked());
    const auto points = PELLIX_TRY(service->face_points(id));
    json::TextWriter writer;
    // An empty value prints null, while an empty list of points prints [], so a reader can tell a
    // recording without a camera movie from one without points.
    if (!points) {
        writer.null();
    } else {
        writer.begin_array();
        // The first star opens the optional, the second reaches the list behind the handle it
        // holds.
        for (const pellix_render::face::FacePoint& point : **points) {
            writer.begin_object();
            writer.key("t");
            writer.floating(point.t);
            writer.key("x");
            writer.floating(point.x);
            writer.key("y");
            writer.floating(point.y);
            writer.end_object();
        }
        writer.end_array();
    }
    // Only text that is not UTF-8 fails the writer, and these are numbers.
    return std::move(writer).finish().value();
}

} // namespace

CommandOutcome face_track_command(std::span<const std::string> arguments)
{
    if (arguments.size() != 1)
        return std::unexpected("face-track takes one movie");
    return face_track_text(arguments[0]);
}

CommandOutcome face_points_command(std::span<const std::string> arguments)
{
    // Exactly three arguments are accepted, and the size test guards the read of index 1.
    if (arguments.size() != 3 || arguments[1] != "--data")
        return std::unexpected("face-points takes a recording id and --data <data folder>");
    return face_points_text(arguments[0], arguments[2]);
}

} // namespace pellix_analyze
