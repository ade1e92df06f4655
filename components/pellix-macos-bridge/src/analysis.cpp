/*
 * Asks the media module about one movie file: its audio tracks, its microphone levels and its face
 * samples. The three calls take the same path: movie_argument checks the file name, require
 * fetches the module's function, and decode_bridge_reply turns the reply into a wrapper struct
 * whose vector is moved out to the caller. A failed step returns at once, so a bad path is
 * reported before a missing function, and in both cases the module is not called.
 */
#include "pellix_macos_bridge/analysis.hpp"

#include <string>
#include <tuple>

#include "pellix_core/json/schema.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

// The module puts each list under a key of an object, so this wrapper and the two after it only
// give the decoder a type to fill. Callers get the bare vector.
struct TracksReply {
    std::vector<AudioTrackInfo> tracks;
};

struct LevelsReply {
    std::vector<float> levels;
};

struct FacesReply {
    std::vector<FaceSample> samples;
};

} // namespace
} // namespace pellix_macos_bridge::ffi

// These schemas stand between two halves of the ffi namespace because a template of pellix_core
// cannot be specialized inside another namespace. They must also come before the
// decode_bridge_reply calls that use them.
template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::AudioTrackInfo> {
    static constexpr TypeInfo info{"AudioTrackInfo", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{
        required("channels", &pellix_macos_bridge::ffi::AudioTrackInfo::channels),
        required("duration", &pellix_macos_bridge::ffi::AudioTrackInfo::duration),
    };
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::TracksReply> {
    static constexpr TypeInfo info{"Reply", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{required("tracks", &pellix_macos_bridge::ffi::TracksReply::tracks)};
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::LevelsReply> {
    static constexpr TypeInfo info{"Reply", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{required("levels", &pellix_macos_bridge::ffi::LevelsReply::levels)};
};

// All four keys are required: a sample without "size" is a decoding error, not a sample with a
// zero size.
template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::FaceSample> {
    static constexpr TypeInfo info{"FaceSample", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{
        required("t", &pellix_macos_bridge::ffi::FaceSample::t),
        required("x", &pellix_macos_bridge::ffi::FaceSample::x),
        required("y", &pellix_macos_bridge::ffi::FaceSample::y),
        required("size", &pellix_macos_bridge::ffi::FaceSample::size),
    };
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::FacesReply> {
    static constexpr TypeInfo info{"Reply", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{required("samples", &pellix_macos_bridge::ffi::FacesReply::samples)};
};

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// The module reads the name as bytes, so it is passed unchanged: repairing ill-formed UTF-8 would
// name another file.
Result<std::string> movie_argument(const std::filesystem::path& movie)
{
    // The module gets a C string, which ends at the first NUL: "a.mov", NUL, "b" would be read as
    // "a.mov", another file.
    const std::string& native = movie.native();
    if (native.find('\0') != std::string::npos)
        return std::unexpected(CoreError::invalid_input("path contains NUL"));
    return native;
}

} // namespace

Result<std::vector<AudioTrackInfo>> audio_tracks(const BridgeApi& api, const std::filesystem::path& movie)
{
    const std::string path = PELLIX_TRY(movie_argument(movie));
    auto* list = PELLIX_TRY(require(api.audio_tracks, "pellix_audio_tracks"));
    // The vector is only a member of `reply`, which a return statement would copy, hence the
    // explicit move.
    TracksReply reply = PELLIX_TRY(decode_bridge_reply<TracksReply>(api, list(path.c_str())));
    return std::move(reply.tracks);
}

Result<std::vector<float>> mic_levels(const BridgeApi& api, const std::filesystem::path& movie)
{
    const std::string path = PELLIX_TRY(movie_argument(movie));
    auto* measure = PELLIX_TRY(require(api.mic_levels, "pellix_mic_levels"));
    LevelsReply reply = PELLIX_TRY(decode_bridge_reply<LevelsReply>(api, measure(path.c_str())));
    return std::move(reply.levels);
}

Result<std::vector<FaceSample>> face_track(const BridgeApi& api, const std::filesystem::path& movie)
{
    const std::string path = PELLIX_TRY(movie_argument(movie));
    auto* track = PELLIX_TRY(require(api.face_track, "pellix_face_track"));
    FacesReply reply = PELLIX_TRY(decode_bridge_reply<FacesReply>(api, track(path.c_str())));
    return std::move(reply.samples);
}

} // namespace pellix_macos_bridge::ffi
