#pragma once

// The face positions of a recording's camera movie for face following: read from the bundle's
// "face-track.json", else tracked by the media module (slow: it decodes the whole movie) and
// written there for the next time.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "pellix_macos_bridge/ffi.hpp"
#include "pellix_render/face/face_track_file.hpp"
#include "pellix_render/service/recording_cache.hpp"

namespace pellix_render::face {

using FacePoints = std::vector<FacePoint>;

// Sorted by t in the total order of floats; points of equal t keep their order.
void sort_by_time(FacePoints& points);

struct BundleFacePoints {
    // None when the bundle has no camera movie.
    std::optional<FacePoints> points;
    // Whether the answer may be cached: not for a missing camera movie (one may be added) nor a
    // failed tracking (it is tried again).
    service::Keep keep = service::Keep::Cache;
};

// The sorted points of the bundle at `bundle`. A "face-track.json" that cannot be read or does
// not read as face points is tracked again and replaced; writers of the file take turns on
// `file_mutex`. A tracker failure gives no points for this call, is logged as a warning
// "could not track faces" naming `recording`, and leaves the file as it was. A failed write is
// logged and ignored.
BundleFacePoints load_face_points(const std::filesystem::path& bundle, const pellix_macos_bridge::ffi::BridgeApi& api,
    std::mutex& file_mutex, std::string_view recording);

} // namespace pellix_render::face
