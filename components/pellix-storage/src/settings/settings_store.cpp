#include "pellix_storage/settings/settings_store.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include <fmt/format.h>

#include "pellix_core/config_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/utf8.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_storage/file/read_file.hpp"
#include "pellix_storage/file/replace_file.hpp"
#include "settings/settings_checks.hpp"

namespace pellix_storage::settings {
namespace {

namespace fs = std::filesystem;
namespace json = pellix_core::json;
namespace log = pellix_core::log;
using pellix_core::CoreError;
using pellix_core::IoError;
using pellix_core::Result;
using pellix_core::config::AppSettings;

constexpr std::string_view log_target = "pellix_storage::settings";

struct Loaded {
    AppSettings settings;
    // A file was there that the settings did not come from.
    bool file_unused = false;
};

// Only a regular file is worth keeping; anything else in its place is left for the save to
// fail on, as it would without the keeping.
bool is_plain_file(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

Loaded read_settings_file(const fs::path& path)
{
    auto content = file::read_file(path);
    if (!content)
        return {AppSettings{}, is_plain_file(path)};
    if (!json::is_valid_utf8(*content))
        return {AppSettings{}, true};
    auto settings = json::from_text<AppSettings>(*content);
    if (!settings) {
        log::warn(log_target, "settings file is invalid; using defaults", {{"err", settings.error().display()}});
        return {AppSettings{}, true};
    }
    return {std::move(*settings), false};
}

Result<void> create_folder(const fs::path& folder)
{
    if (folder.empty())
        return {};
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return std::unexpected(IoError(error));
    return {};
}

CoreError replace_error(file::ReplaceFailure failure)
{
    if (failure.step == file::ReplaceStep::Rename)
        return CoreError::storage(fmt::format("saving settings: {}", failure.error.display()));
    return CoreError(std::move(failure.error));
}

} // namespace

struct SettingsStore::State {
    fs::path path;

    // The "settings save lock": one save or update at a time, from its checks to the swap.
    std::mutex save_lock;
    // A file that loading could not use and that the first save moves aside before replacing
    // it. Guarded by the save lock.
    bool keep_unused_file = false;

    // The "settings lock", around `value` alone.
    mutable std::shared_mutex value_lock;
    AppSettings value;

    // With the save lock held.
    Result<void> keep_file_unused_at_load()
    {
        if (!keep_unused_file)
            return {};
        fs::path kept = path.parent_path() / kept_settings_file_name;
        if (std::rename(path.c_str(), kept.c_str()) != 0) {
            int error = errno;
            if (error != ENOENT) {
                return std::unexpected(CoreError::storage(fmt::format("saving settings: keeping the unused file: {}",
                    IoError(std::error_code(error, std::generic_category())).display())));
            }
            // Gone since loading: nothing left to lose.
            keep_unused_file = false;
            return {};
        }
        keep_unused_file = false;
        log::info(log_target, "kept the settings file that could not be used", {{"path", kept.string()}});
        return {};
    }

    // With the save lock held.
    Result<AppSettings> save(AppSettings settings)
    {
        PELLIX_TRY(check_savable(settings));
        std::string text = PELLIX_TRY(settings.serialize(json::Layout::Pretty));
        PELLIX_TRY(create_folder(path.parent_path()));
        PELLIX_TRY(keep_file_unused_at_load());
        if (auto replaced = file::replace_file(path, text); !replaced)
            return std::unexpected(replace_error(std::move(replaced).error()));
        std::unique_lock lock(value_lock);
        value = settings;
        return settings;
    }
};

SettingsStore::SettingsStore(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

SettingsStore::SettingsStore(SettingsStore&&) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&&) noexcept = default;
SettingsStore::~SettingsStore() = default;

SettingsStore SettingsStore::load(const fs::path& data_dir)
{
    auto state = std::make_unique<State>();
    state->path = data_dir / settings_file_name;
    Loaded loaded = read_settings_file(state->path);
    state->value = std::move(loaded.settings);
    state->keep_unused_file = loaded.file_unused;
    return SettingsStore(std::move(state));
}

AppSettings SettingsStore::get() const
{
    std::shared_lock lock(m_state->value_lock);
    return m_state->value;
}

Result<AppSettings> SettingsStore::save(AppSettings settings)
{
    std::lock_guard lock(m_state->save_lock);
    return m_state->save(std::move(settings));
}

Result<AppSettings> SettingsStore::update(const std::function<void(AppSettings&)>& change)
{
    std::lock_guard lock(m_state->save_lock);
    AppSettings settings = get();
    change(settings);
    return m_state->save(std::move(settings));
}

const fs::path& SettingsStore::path() const
{
    return m_state->path;
}

} // namespace pellix_storage::settings
