#pragma once

// A file name's stem and extension, as the commands name music, imports, wallpapers and caption
// files: the extension is what follows the name's last dot, unless that dot is the name's first
// character (".bashrc" has none). "archive.tar.m4a" has the stem "archive.tar" and the extension
// "m4a"; "foo." has the stem "foo" and an empty extension; "foo" has no extension.
// std::filesystem::path::extension keeps the dot and differs on "foo." and "..", so it is not
// used for this.
//
// Both work on the path's last component, after trailing "/" and "." components; a path
// ending in ".." or naming no file ("", "/", ".") has neither. The bytes are kept as they are.

#include <filesystem>
#include <optional>
#include <string>

namespace pellix_desktop_lib::commands::frame {

std::optional<std::string> file_stem(const std::filesystem::path& path);
std::optional<std::string> file_extension(const std::filesystem::path& path);

} // namespace pellix_desktop_lib::commands::frame
