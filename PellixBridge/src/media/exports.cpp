/*
 * Gives the media functions their C entry points, each a lambda over the arguments handed to a
 * runtime wrapper. The calls that answer with text go through run_blocking, and the two that
 * answer with a bool go through guard_value_export with false as its first argument. The lambdas
 * capture the raw pointers and not the text, so the caller's strings must stay valid until the
 * lambda has run.
 */
#include "PellixBridge.h"

#include <optional>

#include "media/audio_track_copy.hpp"
#include "media/audio_tracks.hpp"
#include "media/convert_image.hpp"
#include "media/copy_file.hpp"
#include "media/import_movie.hpp"
#include "media/mic_levels.hpp"
#include "media/movie_path.hpp"
#include "media/video_size.hpp"
#include "runtime/export_guard.hpp"
#include "runtime/run_blocking.hpp"

extern "C" {

char* pellix_audio_tracks(const char* path)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([path] { return media::audio_tracks_reply(path); });
}

char* pellix_mic_levels(const char* path)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([path] { return media::mic_levels_reply(path); });
}

char* pellix_video_size(const char* path)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([path] { return media::video_size_reply(path); });
}

char* pellix_import_movie(const char* src, const char* dst)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([src, dst] { return media::import_movie_reply(src, dst); });
}

char* pellix_copy_audio_track(const char* src, const char* dst, int32_t track)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([src, dst, track] { return media::audio_track_copy_reply(src, dst, track); });
}

bool pellix_copy_file(const char* path)
{
    using namespace pellix_bridge;
    return runtime::guard_value_export(false, [path] { return media::copy_file_to_clipboard(path); });
}

bool pellix_convert_image(const char* src, const char* dst, int32_t max_pixel_size)
{
    using namespace pellix_bridge;
    return runtime::guard_value_export(false, [src, dst, max_pixel_size] {
        const std::optional<std::filesystem::path> source = media::movie_path(src);
        const std::optional<std::filesystem::path> destination = media::movie_path(dst);
        // A NULL for either path gives false before convert_image is reached. The conversion's
        // result is reduced to whether it holds a value, so the caller doesn't learn why it
        // failed.
        return source && destination && media::convert_image(*source, *destination, max_pixel_size).has_value();
    });
}

} // extern "C"
