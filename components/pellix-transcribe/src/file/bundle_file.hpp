#pragma once

// Reading and replacing the small text files of a bundle, with the core's errors.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/json/json.hpp"
#include "pellix_core/result.hpp"

namespace pellix_transcribe::file {

// The whole content of the regular file at `path`, or none when nothing is there. Anything else
// that keeps it from being read (a folder, a FIFO, no permission) is Io.
[[nodiscard]] pellix_core::Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path);

// The record in the JSON file at `path`, read as files are (document order, duplicate keys
// refused); none when nothing is there, Serialization with the reader's message when the text
// is not a T.
template <class T>
[[nodiscard]] pellix_core::Result<std::optional<T>> read_json_if_present(const std::filesystem::path& path)
{
    std::optional<std::string> text = PELLIX_TRY(read_if_present(path));
    if (!text)
        return std::nullopt;
    auto value = pellix_core::json::from_text<T>(*text);
    if (!value)
        return std::unexpected(pellix_core::CoreError(std::move(value).error()));
    return std::move(*value);
}

// Replaces the file through "<name>.tmp", flushed and renamed; Io when either step fails.
[[nodiscard]] pellix_core::Result<void> replace_whole_file(const std::filesystem::path& path, std::string_view content);

} // namespace pellix_transcribe::file
