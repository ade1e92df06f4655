#pragma once

// The file name of a prepared background: "{id}.jpg", the id being the 64-bit FNV-1a hash of
// "{source path}:{size in bytes}" in lower-case hexadecimal without leading zeros. The same file
// at the same size always gets the same name; the path is taken as given, so a link to a file is
// another name than the file's own.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pellix_desktop_lib::commands::backgrounds {

std::uint64_t fnv1a_64(std::string_view bytes);
// "af63dc4c8601ec8c" for "a".
std::string fnv1a_64_hex(std::string_view bytes);
std::string background_file_name(const std::filesystem::path& source, std::uintmax_t size);

} // namespace pellix_desktop_lib::commands::backgrounds
