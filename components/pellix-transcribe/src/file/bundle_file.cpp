/*
 * Wraps the storage layer's file calls so that their failures become core errors and a missing
 * file becomes an empty optional.
 */
#include "file/bundle_file.hpp"

#include <cerrno>

#include "pellix_storage/file/read_file.hpp"
#include "pellix_storage/file/replace_file.hpp"

namespace pellix_transcribe::file {

using pellix_core::CoreError;
using pellix_core::Result;

Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path)
{
    auto content = pellix_storage::file::read_file(path);
    if (content)
        return std::move(*content);
    // Two error codes are equal only when category and number both match; EACCES, for one, falls
    // through to the error below.
    if (content.error().code() == std::error_code(ENOENT, std::generic_category()))
        return std::nullopt;
    return std::unexpected(CoreError(std::move(content).error()));
}

Result<void> replace_whole_file(const std::filesystem::path& path, std::string_view content)
{
    auto replaced = pellix_storage::file::replace_file(path, content);
    if (!replaced)
        return std::unexpected(CoreError(std::move(replaced).error().error));
    return {};
}

} // namespace pellix_transcribe::file
