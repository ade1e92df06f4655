#pragma once

// The movie path an export receives: plain NUL-terminated text, taken byte for byte, since a Linux
// file name need not be UTF-8 and repairing it would name another file.

#include <filesystem>
#include <optional>
#include <string_view>

namespace pellix_bridge::media {

inline constexpr std::string_view invalid_path_message = "invalid path";

// None for NULL.
inline std::optional<std::filesystem::path> movie_path(const char* path)
{
    if (path == nullptr)
        return std::nullopt;
    return std::filesystem::path(path);
}

} // namespace pellix_bridge::media
