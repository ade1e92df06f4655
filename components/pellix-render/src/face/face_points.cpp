/*
 * Supplies the face positions for a recording's camera movie, from the track file in its bundle
 * when that can be read, otherwise by running the face tracker and writing the file for next time.
 * Both ways end in sort_by_time, since later lookups search the points by time. The Keep value
 * marks the results that hold for this call only: no camera movie, or a tracker that failed.
 */
#include "pellix_render/face/face_points.hpp"

#include <algorithm>
#include <compare>
#include <string>
#include <system_error>

#include "pellix_core/log/log.hpp"
#include "pellix_macos_bridge/analysis.hpp"
#include "pellix_storage/file/read_file.hpp"
#include "pellix_storage/file/replace_file.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_render::face {
namespace {

namespace project = pellix_storage::project;
using service::Keep;

constexpr std::string_view log_target = "pellix_render::face";

// A status that cannot be read, for instance for lack of permission, counts as no movie.
bool camera_movie_exists(const std::filesystem::path& movie)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(movie, error);
    return !error && std::filesystem::exists(status);
}

} // namespace

// std::strong_order ranks every double, NaN included, where a plain `<` on a NaN time would break
// the ordering the sort relies on. A positive NaN goes after all numbers, a negative one before
// them, and identical times keep their order.
void sort_by_time(FacePoints& points)
{
    std::ranges::stable_sort(
        points, [](const FacePoint& a, const FacePoint& b) { return std::strong_order(a.t, b.t) < 0; });
}

BundleFacePoints load_face_points(const std::filesystem::path& bundle, const pellix_macos_bridge::ffi::BridgeApi& api,
    std::mutex& file_mutex, std::string_view recording)
{
    const std::filesystem::path movie = bundle / project::camera_movie_file;
    // Checked before the track file, so a stored track is not used once its movie is gone. No
    // points at all (an empty optional) stands for no camera, whereas a failed tracking below
    // gives an empty list.
    if (!camera_movie_exists(movie))
        return BundleFacePoints{std::nullopt, Keep::ThisCallOnly};
    const std::filesystem::path track_file = bundle / project::face_track_file;

    // A file cut short by a crash, or otherwise unreadable, is tracked again rather than trusted.
    if (const auto text = pellix_storage::file::read_file(track_file)) {
        if (std::optional<FacePoints> stored = read_face_track_text(*text)) {
            sort_by_time(*stored);
            return BundleFacePoints{std::move(stored)};
        }
        pellix_core::log::info(
            log_target, "face track file is unreadable; tracking again", {{"id", std::string(recording)}});
    }

    const auto samples = pellix_macos_bridge::ffi::face_track(api, movie);
    // Only a real result is kept: a passing failure must not leave face following centred for good.
    if (!samples) {
        pellix_core::log::warn(log_target, "could not track faces",
            {{"id", std::string(recording)}, {"err", samples.error().display()}});
        return BundleFacePoints{FacePoints{}, Keep::ThisCallOnly};
    }
    {
        // The lock covers only the file's replacement, not the tracking before it, so other users
        // of the mutex do not wait for the tracker. A failed write is just logged: the points are
        // still returned, and a later load without a readable file tracks again.
        const std::lock_guard lock(file_mutex);
        const auto replaced = pellix_storage::file::replace_file(track_file, face_track_text(*samples));
        if (!replaced)
            pellix_core::log::warn(log_target, "could not write the face track",
                {{"id", std::string(recording)}, {"err", replaced.error().error.display()}});
    }
    FacePoints points;
    points.reserve(samples->size());
    for (const pellix_macos_bridge::ffi::FaceSample& sample : *samples)
        points.push_back(FacePoint{sample.t, sample.x, sample.y});
    sort_by_time(points);
    return BundleFacePoints{std::move(points)};
}

} // namespace pellix_render::face
