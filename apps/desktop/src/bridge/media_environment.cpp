/*
 * Creates the roots file in a private folder, publishes its path and the media settings through
 * environment variables, and removes both file and folder at the end. The file comes first, since
 * its path is what gets published.
 */
#include "bridge/media_environment.hpp"

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace pellix_desktop_lib::bridge {

void prepare_media_environment(const std::filesystem::path& plugin_folder, const std::filesystem::path& roots_file)
{
    ::setenv("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "asset", 1);
    std::string search = plugin_folder.string();
    // An earlier path is kept behind ours, "/ours" and "/theirs" giving "/ours:/theirs"; an empty
    // one is skipped so no bare colon is left at the end.
    if (const char* before = std::getenv("GST_PLUGIN_PATH_1_0"); before != nullptr && before[0] != '\0')
        search.append(":").append(before);
    ::setenv("GST_PLUGIN_PATH_1_0", search.c_str(), 1);
    ::setenv("PELLIX_ASSET_ROOTS", roots_file.c_str(), 1);
}

pellix_core::Result<std::filesystem::path> create_roots_file()
{
    std::filesystem::path parent = std::filesystem::temp_directory_path();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        parent = runtime;
    std::string pattern = (parent / "pellix-assets-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, which afterwards holds the real folder
    // name.
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(pellix_core::IoError::from_errno());
    const std::filesystem::path file = std::filesystem::path(pattern) / "roots";
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    ::close(descriptor);
    return file;
}

// rmdir takes only an empty folder, so both files must go first; a missing ".tmp" does no harm.
void remove_roots_file(const std::filesystem::path& roots_file)
{
    ::unlink(roots_file.c_str());
    ::unlink((roots_file.string() + ".tmp").c_str());
    ::rmdir(roots_file.parent_path().c_str());
}

} // namespace pellix_desktop_lib::bridge
