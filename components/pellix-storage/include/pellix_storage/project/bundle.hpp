#pragma once

// Where recordings live: the recordings folder in use, the naming and creation of a recording's
// bundle folder, and the caption files inside it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"

namespace pellix_storage::project {

// The folder-name part made from a title: letters and digits of any script and "_" kept, every
// other character (blanks, punctuation, emoji) a "-", dashes trimmed from both ends, then at
// most 60 characters and never more than 200 bytes (so the folder name stays within the 255
// bytes a file system allows). "Recording" when nothing is left.
std::string title_slug(std::string_view title);

// "<slug>-<first 8 hex digits of the id>.pellix".
std::string bundle_dir_name(const pellix_core::domain::recording::RecordingId& id, std::string_view title);

// Creates "<recordings folder>/<bundle name>/captions", with every missing parent, and gives the
// bundle folder. A bundle folder that exists already is used as found; the caller must make sure
// it does not belong to another recording. A recordings folder whose path is not UTF-8 is refused
// with InvalidInput (the library could not store it faithfully); a folder that cannot be created
// is Io with the system's message, and whatever was created before stays.
[[nodiscard]] pellix_core::Result<std::filesystem::path> create_bundle_dir(const std::filesystem::path& recordings_dir,
    const pellix_core::domain::recording::RecordingId& id, std::string_view title);

// "<bundle>/captions/<language>.<extension>"; touches no file. The language must be a language
// tag (InvalidInput "invalid language" otherwise) and the extension letters and digits
// (InvalidInput "invalid extension"), so the path cannot leave the captions folder.
[[nodiscard]] pellix_core::Result<std::filesystem::path> caption_path(
    const std::filesystem::path& bundle_dir, std::string_view language, std::string_view extension);

// Whether `path` has the form of a bundle folder's path: absolute, with no "." or ".." part and
// no NUL byte, its last part a name ending in ".pellix" with something before it. Touches no
// file; whether the folder is there is the caller's question.
bool is_bundle_path(const std::filesystem::path& path);

// The recordings folder in use: the one set in the settings, exactly as set, or the default.
std::filesystem::path string_or(
    const std::filesystem::path& default_dir, const std::optional<std::filesystem::path>& recordings_dir);

// InvalidInput "recordings folder must be an absolute path" for a folder that is not absolute
// (it would depend on the working folder) or holds a NUL byte (the system would cut the name
// there).
[[nodiscard]] pellix_core::Result<void> check_recordings_dir(const std::filesystem::path& recordings_dir);

} // namespace pellix_storage::project
