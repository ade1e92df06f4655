#include "platform/ffmpeg/output_file.hpp"

#include <string>
#include <system_error>

#include "platform/ffmpeg/handles.hpp"

namespace pellix_bridge::platform::ffmpeg {

int open_output_file(AVIOContext** output, const std::filesystem::path& path)
{
    const std::string url = "file:" + path.native();
    std::error_code unknown;
    const bool holds_nothing = !std::filesystem::exists(path, unknown) || std::filesystem::file_size(path, unknown) == 0;
    AVDictionary* options = nullptr;
    if (holds_nothing && !unknown)
        av_dict_set(&options, "truncate", "0", 0);
    const int opened = avio_open2(output, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    // What the protocol did not take is handed back.
    const Dictionary untaken(options);
    return opened;
}

} // namespace pellix_bridge::platform::ffmpeg
