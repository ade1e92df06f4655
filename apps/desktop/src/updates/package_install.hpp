#pragma once

// An installation managed by the updater lives under one root folder that the user can write:
//
//   <root>/versions/<version>/bin/pellix   each installed version, never changed once there
//   <root>/current -> versions/<version>   the version the next start runs
//
// A package is a tar file (optionally compressed) of one version's tree. It is unpacked beside
// the others and switched to by replacing the `current` link in one rename, so the running
// version's files are never touched and a crash leaves either the old or the new link.

#include <filesystem>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::updates {

inline constexpr std::string_view not_installed_by_updater = "this copy was not installed by its updater";

// The root of the installation `executable` (a resolved path) belongs to: "<root>/versions/<v>/bin/pellix".
// Otherwise (a build tree, a system package) the invalid-input error `not_installed_by_updater`.
[[nodiscard]] pellix_core::Result<std::filesystem::path> install_root_of(const std::filesystem::path& executable);

// The running executable's install root, from /proc/self/exe.
[[nodiscard]] pellix_core::Result<std::filesystem::path> running_install_root();

// Unpacks `package` into "versions/<version>.tmp", renames it to "versions/<version>" and points
// `current` at it. Entries that are absolute, climb out with "..", or are anything but regular
// files, folders and symbolic links fail the whole package, as does a tree without an executable
// "bin/pellix"; on failure nothing new is left under "versions" and `current` is unchanged.
// `version` must be a semantic version (no "/" can appear in it).
[[nodiscard]] pellix_core::Result<void> install_package(
    const std::filesystem::path& root, std::string_view version, const std::filesystem::path& package);

// "<root>/current/bin/pellix".
std::filesystem::path current_executable(const std::filesystem::path& root);

} // namespace pellix_desktop_lib::updates
