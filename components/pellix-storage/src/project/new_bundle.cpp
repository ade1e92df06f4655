#include "pellix_storage/project/new_bundle.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "pellix_core/json/utf8.hpp"
#include "pellix_storage/project/bundle.hpp"

namespace pellix_storage::project {
namespace {

using pellix_core::CoreError;
using pellix_core::IoError;
using pellix_core::Result;

// Ids are random, so a second collision in a row means the ids are not.
constexpr int attempts = 4;

enum class Made { Created, Existed };

// Exclusive creation: an existing folder is reported, never adopted.
Result<Made> make_folder(const std::filesystem::path& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return Made::Created;
    if (errno == EEXIST)
        return Made::Existed;
    return std::unexpected(IoError(std::error_code(errno, std::generic_category()),
        std::generic_category().message(errno) + ": " + path.string()));
}

} // namespace

Result<NewBundle> create_new_bundle(
    const std::filesystem::path& recordings_dir, std::string_view title, const IdSource& next_id)
{
    // A folder read from an old settings file has not been through the settings' checks.
    PELLIX_TRY(check_recordings_dir(recordings_dir));
    if (!pellix_core::json::is_valid_utf8(recordings_dir.native()))
        return std::unexpected(CoreError::invalid_input("recordings folder path is not valid UTF-8"));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto id = PELLIX_TRY(next_id());
        const std::string name = bundle_dir_name(id, title);
        if (!pellix_core::json::is_valid_utf8(name))
            return std::unexpected(CoreError::invalid_input("bundle folder name is not valid UTF-8"));
        std::error_code error;
        std::filesystem::create_directories(recordings_dir, error);
        if (error)
            return std::unexpected(IoError(error, error.message() + ": " + recordings_dir.string()));
        const Made made = PELLIX_TRY(make_folder(recordings_dir / name));
        if (made == Made::Existed)
            continue;
        // Only the "captions" folder is left to make inside the folder that is now ours.
        auto bundle = create_bundle_dir(recordings_dir, id, title);
        if (!bundle) {
            std::filesystem::remove_all(recordings_dir / name, error);
            return std::unexpected(std::move(bundle).error());
        }
        return NewBundle{id, std::move(*bundle)};
    }
    return std::unexpected(CoreError::platform("no unused bundle folder name was found"));
}

} // namespace pellix_storage::project
