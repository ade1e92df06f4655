#pragma once

// A file put on the desktop clipboard, as the command that copies an exported file does.

namespace pellix_bridge::media {

// Whether the clipboard now offers `path` (borrowed; NULL or empty is false); a relative path is
// taken from the current folder, and the file need not exist.
bool copy_file_to_clipboard(const char* path);

} // namespace pellix_bridge::media
