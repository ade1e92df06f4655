#include "pellix_render/tracks/track_text.hpp"

#include <cerrno>
#include <system_error>

#include "pellix_core/json/utf8.hpp"
#include "pellix_storage/file/read_file.hpp"

namespace pellix_render::tracks {

pellix_core::Result<std::optional<std::string>> read_track_file(const std::filesystem::path& path)
{
    auto text = pellix_storage::file::read_file(path);
    if (!text) {
        if (text.error().code() == std::errc::no_such_file_or_directory)
            return std::nullopt;
        return std::unexpected(pellix_core::CoreError(std::move(text).error()));
    }
    // Only the lines ended by a line feed must be UTF-8: the part after the last one may have been
    // cut mid-character by a crash, and the line reader skips it if so.
    const std::size_t last_feed = text->rfind('\n');
    const std::string_view whole_lines =
        last_feed == std::string::npos ? std::string_view() : std::string_view(*text).substr(0, last_feed + 1);
    if (!pellix_core::json::is_valid_utf8(whole_lines))
        return std::unexpected(pellix_core::CoreError(pellix_core::IoError(
            std::make_error_code(std::errc::illegal_byte_sequence), "stream did not contain valid UTF-8")));
    return std::move(*text);
}

} // namespace pellix_render::tracks
