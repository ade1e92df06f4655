// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include <sys/stat.h>

#include "commands/backgrounds/backgrounds_commands.hpp"
#include "commands/backgrounds/picture_copy.hpp"
#include "commands/backgrounds/wallpaper_folder.hpp"
#include "commands/frame/file_names.hpp"
#include "commands/registry/commands.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_desktop_lib::commands::backgrounds {
namespace {

namespace fs = std::filesystem;
using pellix_core::json::repair_utf8;

// Only ASCII capitals are lowered, so "HEIC" matches "heic" whatever the locale. A name without an
// extension, or with one that is not valid UTF-8, is no picture.
bool has_picture_extension(const fs::path& path)
{
    std::optional<std::string> extension = frame::file_extension(path);
    if (!extension || !pellix_core::json::is_valid_utf8(*extension))
        return false;
    std::ranges::transform(*extension, extension->begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    constexpr std::array<std::string_view, 4> pictures{"jpg", "png", "heic", "jpeg"};
    return std::ranges::find(pictures, *extension) != pictures.end();
}

// The entries of `folder` named like pictures, whatever they are; with `sub_folders`, those of
// its folders too.
void collect_pictures(const fs::path& folder, bool sub_folders, std::vector<fs::path>& found)
{
    std::error_code failed;
    // A folder that cannot be opened sets the error and the loop never runs; an error midway ends
    // it, keeping what was found so far.
    for (fs::directory_iterator at(folder, failed), end; !failed && at != end; at.increment(failed)) {
        if (has_picture_extension(at->path()))
            found.push_back(at->path());
        // An error code apart from the loop's, so that one entry that cannot be examined counts as
        // no folder and the walk goes on. The recursive call passes false, which limits the search
        // to one level down.
        std::error_code unreadable;
        if (sub_folders && at->is_directory(unreadable))
            collect_pictures(at->path(), false, found);
    }
}

// Looks at the name itself, so a link whose target is gone still counts as present and is not
// written over. A failure of lstat for any reason counts as absent.
bool exists_unfollowed(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Fails only when the thumbnails folder cannot be made; trouble with a single picture merely drops
// that picture.
pellix_core::Result<std::vector<Wallpaper>> wallpapers_in(
    const pellix_macos_bridge::ffi::BridgeApi& bridge, const fs::path& system_folder, const fs::path& thumbnails)
{
    std::error_code failed;
    fs::create_directories(thumbnails, failed);
    if (failed)
        return std::unexpected(pellix_core::IoError(failed));
    std::vector<fs::path> pictures;
    collect_pictures(system_folder, true, pictures);
    // Component by component: within one folder, by file name byte for byte.
    std::ranges::sort(pictures);

    std::vector<Wallpaper> listed;
    for (const fs::path& picture : pictures) {
        const std::string name = frame::file_stem(picture).value_or("");
        const fs::path thumbnail = thumbnails / (name + ".jpg");
        // The stem alone names the thumbnail: "Dune.heic" and "Dune.png" both lead to "Dune.jpg".
        // The first in path order makes it, and the second finds it there and is listed with it.
        // Later calls skip the conversion in the same way.
        if (!exists_unfollowed(thumbnail) && !copy_picture(bridge, picture, thumbnail, thumbnail_pixel_size))
            continue;
        // Repaired only for the answer, which must be valid UTF-8; the file work above uses the
        // names' original bytes.
        listed.push_back({repair_utf8(name), repair_utf8(picture.native()), repair_utf8(thumbnail.native())});
    }
    return listed;
}

} // namespace

frame::Deferred<WallpapersAnswer> list_wallpapers(state::AppState& state, const frame::BlockingPool& pool)
{
    // The task holds its own copies of the bridge and the folder path, so it does not reach into
    // the application state from a pool thread.
    return frame::run_on_blocking_pool(pool, registry::cmd::list_wallpapers::name,
        [bridge = state.flow.bridge, thumbnails = state.data_dir / backgrounds_folder_name / thumbnails_folder_name] {
            return wallpapers_in(bridge, wallpaper_folder(), thumbnails);
        });
}

} // namespace pellix_desktop_lib::commands::backgrounds
