/*
 * Makes a path absolute and tidies "." and ".." in its text before the GTK clipboard gets it; a
 * failed lookup of the current folder gives false.
 */
#include "media/copy_file.hpp"

#include <filesystem>
#include <system_error>

#include "platform/gtk/file_clipboard.hpp"

namespace pellix_bridge::media {

bool copy_file_to_clipboard(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error)
        return false;
    return platform::gtk::offer_file(absolute);
}

} // namespace pellix_bridge::media
