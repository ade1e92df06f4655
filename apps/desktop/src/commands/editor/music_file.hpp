#pragma once

// The bundle's copy of a picked music file: its name ("music.{extension in lower case}",
// "music.m4a" when the picked name has none) and the copy itself.

#include <filesystem>
#include <string>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::commands::editor {

// "music.mp3" for "Intro Theme.MP3"; only ASCII letters change case. "m4a" stands in for no
// extension and for one that is not UTF-8.
std::string music_file_name(const std::filesystem::path& picked);

// Copies `source` to `destination` so that the music in use is never damaged: the source must be
// a regular file (or a link to one), checked before it is opened, so a FIFO or a device is never
// read; the copy is a clone where the file system has them, else an in-kernel copy, into a
// temporary file beside the destination that is renamed over it only when complete. When the two
// are one file nothing is written. Failures are I/O errors with the system's text, or
// "{source} is not a regular file".
[[nodiscard]] pellix_core::Result<void> copy_music(const std::filesystem::path& source, const std::filesystem::path& destination);

} // namespace pellix_desktop_lib::commands::editor
