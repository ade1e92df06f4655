#pragma once

// The user's folders as the freedesktop conventions place them. Each call reads the environment
// afresh; the shell works them out once at start-up.

#include <filesystem>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_storage::paths {

// The name of the application's own folders.
inline constexpr std::string_view application_identifier = "app.pellix.desktop";

// HOME when it is set and not empty, else the user database's entry for this user. NotFound
// "home folder" when neither gives one.
[[nodiscard]] pellix_core::Result<std::filesystem::path> home_dir();

// $XDG_DATA_HOME (else ~/.local/share) joined with the application identifier: where
// "library.sqlite" and "settings.json" live. Not created here. A relative XDG_DATA_HOME is
// ignored, as the XDG base directory rules require.
[[nodiscard]] pellix_core::Result<std::filesystem::path> data_dir();

// The videos folder (XDG_VIDEOS_DIR in $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Videos) joined
// with "Pellix". Not created here: bundle creation makes it when it is first needed.
[[nodiscard]] pellix_core::Result<std::filesystem::path> default_recordings_dir();

} // namespace pellix_storage::paths
