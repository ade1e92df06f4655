#pragma once

// The pictures the editor offers behind a recording. Both commands are asynchronous: their file
// and picture work runs on the blocking pool. Their files in the backgrounds folder
// ("backgrounds" in the data folder, with "thumbnails" in it) are made once and reused by name,
// never replaced; each is written whole or not at all (picture_copy.hpp).
//
// list_wallpapers: the desktop's wallpapers (wallpaper_folder.hpp) with a JPEG, jpeg, PNG or HEIC
// extension in any case, in path order, each with a thumbnail "{name}.jpg" at most 240 pixels on
// its longer side, shared by wallpapers of one name; one whose thumbnail cannot be made is left
// out. A folder that cannot be read lists nothing.
//
// prepare_background: a JPEG copy of the picture, at most 3840 pixels on its longer side, named by
// the source's path and size (background_name.hpp), and its path. Without a source the user is
// asked ("Choose a background picture"), a cancel answering null. A missing source is an I/O
// error; one that is no readable picture the module's invalid-input text.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/backgrounds/wallpaper.hpp"
#include "commands/dialogs/file_dialog.hpp"
#include "commands/frame/blocking_pool.hpp"
#include "commands/frame/deferred.hpp"
#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::backgrounds {

using error::CommandError;

inline constexpr std::string_view background_dialog_title = "Choose a background picture";
inline constexpr std::string_view backgrounds_folder_name = "backgrounds";
inline constexpr std::string_view thumbnails_folder_name = "thumbnails";

using WallpapersAnswer = std::expected<std::vector<Wallpaper>, CommandError>;
using BackgroundAnswer = std::expected<std::optional<std::string>, CommandError>;

frame::Deferred<WallpapersAnswer> list_wallpapers(state::AppState& state, const frame::BlockingPool& pool);
frame::Deferred<BackgroundAnswer> prepare_background(
    state::AppState& state, const frame::BlockingPool& pool, const dialogs::FileDialog& dialog, std::optional<std::string> source);

std::array<registry::AttachedHandler, 2> attached_backgrounds_commands();

} // namespace pellix_desktop_lib::commands::backgrounds
