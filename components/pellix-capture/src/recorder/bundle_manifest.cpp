/*
 * Writes and reads the JSON files that describe a recording bundle: the project file for a
 * finished or recovered recording, and the marker that stands in the bundle while one is in
 * progress. Each writer builds a JSON value, turns it into text and only then replaces the file,
 * so a failed conversion leaves the file on disk as it was. Errors come back as results for the
 * caller to act on.
 */
#include "pellix_capture/recorder/bundle_manifest.hpp"

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "pellix_core/domain/capture_request_json.hpp"
#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_storage/file/read_file.hpp"
#include "pellix_storage/file/replace_file.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_core::json {

// One field list serves both directions: write_marker builds its value from it and read_marker
// parses the text back through it, so a renamed key would no longer match markers already on disk.
template <>
struct Schema<pellix_capture::recorder::Marker> {
    using Marker = pellix_capture::recorder::Marker;
    static constexpr TypeInfo info{"Marker", "pellix_capture::recorder"};
    static constexpr auto fields = std::tuple{
        required("recording", &Marker::recording),
        required("request", &Marker::request),
    };
};

} // namespace pellix_core::json

namespace pellix_capture::recorder {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::json::Node;
namespace bundle_files = pellix_storage::project;

Node tracks_value(const TrackFlags& tracks)
{
    // Keys in byte order, as everywhere in the file.
    return Node(Node::Object{
        {"cursor", Node(tracks.cursor)},
        {"keys", Node(tracks.keys)},
        {"microphone", Node(tracks.microphone)},
        {"screen", Node(tracks.screen)},
        {"systemAudio", Node(tracks.system_audio)},
        {"webcam", Node(tracks.webcam)},
    });
}

Result<void> replace_bundle_file(const std::filesystem::path& path, std::string_view content)
{
    // The storage error wraps the underlying one; only that inner error is passed on.
    auto replaced = pellix_storage::file::replace_file(path, content);
    if (!replaced)
        return std::unexpected(CoreError(std::move(replaced).error().error));
    return {};
}

} // namespace

Result<void> write_project_file(const std::filesystem::path& bundle_dir, const RecordingMeta& meta,
    const RecordingRequest& request, const TrackFlags& tracks, ManifestOrigin origin)
{
    Node recording = PELLIX_TRY(meta.to_value());
    Node request_value = PELLIX_TRY(request.to_value());
    Node::Object members;
    members.emplace_back("media", Node(bundle_files::screen_movie_file));
    members.emplace_back("recording", std::move(recording));
    // Appending must follow byte order too: "recovered" sorts after "recording" and before
    // "request", so the optional key has to be added exactly here.
    if (origin == ManifestOrigin::Recovered)
        members.emplace_back("recovered", Node(true));
    members.emplace_back("request", std::move(request_value));
    members.emplace_back("tracks", tracks_value(tracks));
    members.emplace_back("version", Node::integer(std::uint64_t{1}));
    std::string text = PELLIX_TRY(pellix_core::json::to_text(Node(std::move(members)), pellix_core::json::Layout::Pretty));
    return replace_bundle_file(bundle_dir / bundle_files::project_file, text);
}

Result<void> write_marker(const std::filesystem::path& bundle_dir, const Marker& marker)
{
    Node value = PELLIX_TRY(pellix_core::json::to_value(marker));
    std::string text = PELLIX_TRY(pellix_core::json::to_text(value));
    return replace_bundle_file(bundle_dir / bundle_files::in_progress_marker_file, text);
}

Result<Marker> read_marker(const std::filesystem::path& bundle_dir)
{
    // A file that cannot be read and text that does not parse both end as an error, so a result
    // with a value means a complete marker.
    auto text = pellix_storage::file::read_file(bundle_dir / bundle_files::in_progress_marker_file);
    if (!text)
        return std::unexpected(CoreError(std::move(text).error()));
    return pellix_core::json::from_text<Marker>(*text);
}

Result<void> set_marker_aside(const std::filesystem::path& bundle_dir)
{
    std::error_code error;
    // The overload with an error code reports failure without throwing. Once renamed, the marker
    // is no longer found by read_marker, while its content stays in the bundle.
    std::filesystem::rename(bundle_dir / bundle_files::in_progress_marker_file,
        bundle_dir / bundle_files::unrecoverable_marker_file, error);
    if (error)
        return std::unexpected(CoreError(error));
    return {};
}

} // namespace pellix_capture::recorder
