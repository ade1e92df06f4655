#include "pellix_encoder/media/ffmpeg_log.hpp"

#include <array>
#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
}

#include "pellix_core/json/utf8.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_encoder::media {

namespace {

constexpr std::string_view log_target = "ffmpeg";
// A line that never ends still reaches the log, in pieces of this size.
constexpr std::size_t longest_line = 2048;

// FFmpeg hands a line over in pieces (a prefix, then the text, the newline last), each piece from
// the thread that logs it.
struct PendingLine {
    std::string text;
    int level = AV_LOG_QUIET;
    int print_prefix = 1;
};

pellix_core::log::Level our_level(int level)
{
    return level <= AV_LOG_WARNING ? pellix_core::log::Level::Warn : pellix_core::log::Level::Debug;
}

void emit(PendingLine& line)
{
    std::string_view text = line.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    if (!text.empty()) {
        pellix_core::log::write(
            our_level(line.level), log_target, "ffmpeg said", {{"line", pellix_core::json::repair_utf8(text)}});
    }
    line.text.clear();
    line.level = AV_LOG_QUIET;
}

void forward(void* context, int level, const char* format, va_list arguments)
{
    // The higher bits may carry a colour hint.
    level &= 0xff;
    if (level > AV_LOG_INFO || level > av_log_get_level())
        return;
    thread_local PendingLine line;
    std::array<char, 1024> piece{};
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(context, level, format, copy, piece.data(), int(piece.size()), &line.print_prefix);
    va_end(copy);
    line.text += piece.data();
    // The most severe level of its pieces is the line's.
    if (line.level == AV_LOG_QUIET || level < line.level)
        line.level = level;
    if (line.text.ends_with('\n') || line.text.size() >= longest_line)
        emit(line);
}

} // namespace

void route_ffmpeg_log()
{
    static std::once_flag routed;
    std::call_once(routed, [] { av_log_set_callback(forward); });
}

} // namespace pellix_encoder::media
