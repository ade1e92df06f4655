#include "platform/ffmpeg/output_file.hpp"

#include <string>
#include <system_error>

#include "platform/ffmpeg/handles.hpp"

namespace pellix_bridge::platform::ffmpeg {

int open_output_file(AVIOContext** output, const std::filesystem::path& path)
{
    const std::string url = "file:" + path.native();
    // Only an empty file that is there is opened without truncation: one not there yet is
    // created, which truncates nothing, and one whose size cannot be read is opened as FFmpeg would.
    std::error_code unread;
    const bool empty = std::filesystem::file_size(path, unread) == 0 && !unread;
    AVDictionary* options = nullptr;
    if (empty)
        av_dict_set(&options, "truncate", "0", 0);
    const int opened = avio_open2(output, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    // What the protocol did not take is handed back.
    const Dictionary untaken(options);
    return opened;
}

} // namespace pellix_bridge::platform::ffmpeg
