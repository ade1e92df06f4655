#pragma once

// The bundle folder of a library record, before a command touches any file in it. The path
// comes from the library or a marker, which anything that can write those files could have
// pointed elsewhere; a command reads or changes only a folder that has the form of a bundle:
// an absolute path without "." or ".." parts whose name ends in ".pellix", and that, when
// something is there, is a folder and not a link or a file.
//
// A folder that is not there passes: the commands decide themselves what a missing bundle
// means (a delete still drops the rows, an open still answers).

#include <filesystem>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::commands::frame {

// The bundle's path, or InvalidInput "invalid path".
[[nodiscard]] pellix_core::Result<std::filesystem::path> trusted_bundle(
    const pellix_core::domain::recording::RecordingMeta& recording);

} // namespace pellix_desktop_lib::commands::frame
