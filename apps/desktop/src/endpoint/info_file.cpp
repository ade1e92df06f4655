/*
 * Writes the endpoint's address, token and process id as JSON to a temporary file, then renames it
 * into place. The first failing step decides the error, and the temporary file is removed on
 * failure.
 */
#include "endpoint/info_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::endpoint {
namespace {

using pellix_core::json::Node;

// write may take only part of the text, so the loop drops what was taken and goes on with the
// rest.
pellix_core::Result<void> write_all(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t count = ::write(descriptor, text.data(), text.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::unexpected(pellix_core::IoError::from_errno());
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

} // namespace

pellix_core::Result<void> write_endpoint_info(const std::filesystem::path& path, const EndpointInfo& info)
{
    const Node document(Node::Object{
        {"url", Node(info.url)},
        {"token", Node(info.token)},
        {"pid", Node::integer(static_cast<std::int64_t>(info.pid))},
    });
    const std::string text = PELLIX_TRY(pellix_core::json::to_text(document));
    // mkostemp makes the file 0600 and never opens one that is there already.
    std::string temporary = path.string() + ".XXXXXX";
    // mkostemp puts the chosen name into the string itself, which the rename and unlink below then
    // use.
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    auto written = write_all(descriptor, text);
    // Flushed before the rename, so the final name is not given to contents that failed to reach
    // the disk.
    if (written && ::fsync(descriptor) != 0)
        written = std::unexpected(pellix_core::IoError::from_errno());
    ::close(descriptor);
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = std::unexpected(pellix_core::IoError::from_errno());
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

} // namespace pellix_desktop_lib::endpoint
