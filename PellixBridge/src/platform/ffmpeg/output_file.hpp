#pragma once

// Opens the file a muxer writes, as avio_open does, but without truncating a file that exists and
// holds nothing (the empty file a caller made to reserve the name). ext4 takes a file truncated
// and written again for one being replaced, and its next journal commit then waits for all of the
// new data: the first fsync of any small file in the same folder afterwards (a bundle's manifest,
// a caption file beside an export) would take as long as writing the whole movie out.

#include <filesystem>

extern "C" {
#include <libavformat/avio.h>
}

namespace pellix_bridge::platform::ffmpeg {

// FFmpeg's error code, 0 or more on success. "file:" is put before the path, so that no part of a
// name like "concat:a|b" chooses another protocol.
int open_output_file(AVIOContext** output, const std::filesystem::path& path);

} // namespace pellix_bridge::platform::ffmpeg
