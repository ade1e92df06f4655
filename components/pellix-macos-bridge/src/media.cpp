/*
 * Runs the module's work on files: measuring a video, importing a movie, copying out an audio
 * track, converting an image and putting a file on the clipboard. Paths are checked first, then
 * the function is looked up, so the module is called only when both are in order. The first three
 * calls decode a reply object; the last two get a bare yes or no and turn a no into an error with
 * a fixed message.
 */
#include "pellix_macos_bridge/media.hpp"

#include <string>
#include <tuple>

#include "pellix_core/json/schema.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

// Wraps the single number of the reply, which import_movie unwraps; in JSON its key is
// "durationMs".
struct ImportReply {
    std::uint64_t duration_ms = 0;
};

// The false is only the value before decoding: the schema requires "copied", so a reply without it
// is an error, not a no.
struct TrackCopyReply {
    bool copied = false;
};

} // namespace
} // namespace pellix_macos_bridge::ffi

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::VideoSize> {
    static constexpr TypeInfo info{"VideoSize", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{
        required("width", &pellix_macos_bridge::ffi::VideoSize::width),
        required("height", &pellix_macos_bridge::ffi::VideoSize::height),
    };
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::ImportReply> {
    static constexpr TypeInfo info{"Reply", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{required("durationMs", &pellix_macos_bridge::ffi::ImportReply::duration_ms)};
};

template <>
struct pellix_core::json::Schema<pellix_macos_bridge::ffi::TrackCopyReply> {
    static constexpr TypeInfo info{"Reply", "pellix_macos_bridge::ffi"};
    static constexpr auto fields = std::tuple{required("copied", &pellix_macos_bridge::ffi::TrackCopyReply::copied)};
};

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Unchanged bytes: repairing ill-formed UTF-8 would name another file.
Result<std::string> path_argument(const std::filesystem::path& path)
{
    const std::string& native = path.native();
    // c_str() would hide whatever follows a NUL, and the module would work on the shorter path.
    if (native.find('\0') != std::string::npos)
        return std::unexpected(CoreError::invalid_input("bad path"));
    return native;
}

} // namespace

Result<VideoSize> video_size(const BridgeApi& api, const std::filesystem::path& movie)
{
    const std::string path = PELLIX_TRY(path_argument(movie));
    auto* measure = PELLIX_TRY(require(api.video_size, "pellix_video_size"));
    return decode_bridge_reply<VideoSize>(api, measure(path.c_str()));
}

// The result is the duration the module reports, in milliseconds. It is passed on as it comes, so
// zero also counts as a success.
Result<std::uint64_t> import_movie(const BridgeApi& api, const std::filesystem::path& source, const std::filesystem::path& destination)
{
    const std::string from = PELLIX_TRY(path_argument(source));
    const std::string to = PELLIX_TRY(path_argument(destination));
    auto* import = PELLIX_TRY(require(api.import_movie, "pellix_import_movie"));
    const ImportReply reply = PELLIX_TRY(decode_bridge_reply<ImportReply>(api, import(from.c_str(), to.c_str())));
    return reply.duration_ms;
}

// Callers must tell two outcomes apart: an error means the call itself failed, while a successful
// false is the module's answer that it copied no track. `track` goes to the module as given.
Result<bool> copy_audio_track(const BridgeApi& api, const std::filesystem::path& movie, const std::filesystem::path& destination, std::int32_t track)
{
    const std::string from = PELLIX_TRY(path_argument(movie));
    const std::string to = PELLIX_TRY(path_argument(destination));
    auto* copy = PELLIX_TRY(require(api.copy_audio_track, "pellix_copy_audio_track"));
    const TrackCopyReply reply = PELLIX_TRY(decode_bridge_reply<TrackCopyReply>(api, copy(from.c_str(), to.c_str(), track)));
    return reply.copied;
}

Result<void> convert_image(const BridgeApi& api, const std::filesystem::path& source,
    const std::filesystem::path& destination, std::int32_t max_pixel_size)
{
    const std::string from = PELLIX_TRY(path_argument(source));
    const std::string to = PELLIX_TRY(path_argument(destination));
    auto* convert = PELLIX_TRY(require(api.convert_image, "pellix_convert_image"));
    // The module gives no reason and no text to release, so each refusal becomes the same
    // invalid_input error.
    if (!convert(from.c_str(), to.c_str(), max_pixel_size))
        return std::unexpected(CoreError::invalid_input(std::string(unreadable_picture_message)));
    return {};
}

Result<void> copy_file(const BridgeApi& api, const std::filesystem::path& file)
{
    const std::string path = PELLIX_TRY(path_argument(file));
    auto* copy = PELLIX_TRY(require(api.copy_file, "pellix_copy_file"));
    // A refusal here is a platform error, where convert_image blames its input.
    if (!copy(path.c_str()))
        return std::unexpected(CoreError::platform(std::string(clipboard_failure_message)));
    return {};
}

} // namespace pellix_macos_bridge::ffi
