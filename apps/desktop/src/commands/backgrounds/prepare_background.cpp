// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <system_error>

#include <sys/stat.h>

#include "commands/backgrounds/background_name.hpp"
#include "commands/backgrounds/backgrounds_commands.hpp"
#include "commands/backgrounds/picture_copy.hpp"
#include "commands/registry/commands.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_desktop_lib::commands::backgrounds {
namespace {

namespace fs = std::filesystem;

// The extensions go without the dot, and each is matched in any case, so "JPG" needs no entry of
// its own.
dialogs::FileChoice picture_choice()
{
    return {std::string(background_dialog_title), {{"Pictures", {"jpg", "jpeg", "png", "heic", "webp", "tiff"}}}};
}

// Answers with the path of the copy. An earlier copy is answered again without calling the bridge,
// so only the first request for a picture pays for the conversion.
pellix_core::Result<std::optional<std::string>> prepared(
    const pellix_macos_bridge::ffi::BridgeApi& bridge, const fs::path& backgrounds, const fs::path& source)
{
    std::error_code failed;
    // A folder that is already there is not an error here.
    fs::create_directories(backgrounds, failed);
    if (failed)
        return std::unexpected(pellix_core::IoError(failed));
    struct stat status {};
    // stat follows links, so the size that goes into the name below is the picture's own and not a
    // link's. A source that is missing fails here, before anything is copied.
    if (::stat(source.c_str(), &status) != 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    const fs::path copy = backgrounds / background_file_name(source, static_cast<std::uintmax_t>(status.st_size));
    struct stat existing {};
    // Any entry under this name counts as the finished copy, which holds because copy_picture
    // renames a whole file into place.
    if (::lstat(copy.c_str(), &existing) != 0)
        PELLIX_TRY(copy_picture(bridge, source, copy, background_pixel_size));
    return pellix_core::json::repair_utf8(copy.native());
}

frame::Deferred<BackgroundAnswer> prepare_from(state::AppState& state, const frame::BlockingPool& pool, fs::path source)
{
    // The worker gets its own copies of the bridge table and the folder path, so it never reaches
    // into the state.
    return frame::run_on_blocking_pool(pool, registry::cmd::prepare_background::name,
        [bridge = state.flow.bridge, backgrounds = state.data_dir / backgrounds_folder_name, source = std::move(source)] {
            return prepared(bridge, backgrounds, source);
        });
}

} // namespace

frame::Deferred<BackgroundAnswer> prepare_background(
    state::AppState& state, const frame::BlockingPool& pool, const dialogs::FileDialog& dialog, std::optional<std::string> source)
{
    if (source)
        return prepare_from(state, pool, fs::path(*source));
    // The state and the dialog live as long as the process; the pool is a handle.
    return frame::Deferred<BackgroundAnswer>([state = &state, pool, dialog = &dialog](frame::Deferred<BackgroundAnswer>::Settle settle) {
        dialog->choose(picture_choice(), [state, pool, settle](std::optional<fs::path> picked) {
            if (!picked) {
                // Cancelling is a successful answer without a path, not an error.
                settle(std::optional<std::string>{});
                return;
            }
            // A picked file takes the same way as a named one, and its outcome settles the answer
            // the caller already holds.
            prepare_from(*state, pool, std::move(*picked)).then(settle);
        });
    });
}

} // namespace pellix_desktop_lib::commands::backgrounds
