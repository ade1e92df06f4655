#pragma once

// The user's settings: the current value in memory and the file "settings.json" in the
// application's data folder (beside "library.sqlite").
//
// Any thread may call a store. Readers take copies under the read side of the "settings lock",
// which a save holds on its write side only to swap in the saved value. Saves and updates run
// one at a time under the "settings save lock", held across checking, writing, renaming and the
// swap, so that two saves never share the temporary file and the value in memory is always the
// one in the file. The store publishes no events.

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "pellix_core/config.hpp"
#include "pellix_core/result.hpp"

namespace pellix_storage::settings {

inline constexpr std::string_view settings_file_name = "settings.json";
// Where a settings file that could not be used is kept, so that the first save does not
// overwrite what the user had. Only the latest one is kept.
inline constexpr std::string_view kept_settings_file_name = "settings.json.invalid";

class SettingsStore {
public:
    using AppSettings = pellix_core::config::AppSettings;

    // Never fails. A missing or unreadable file, or one that is not UTF-8, gives the defaults
    // silently; a file that does not read as settings gives the defaults with the warning
    // "settings file is invalid; using defaults". Nothing is written: a file that was not used
    // stays in place until the first save moves it to "settings.json.invalid".
    [[nodiscard]] static SettingsStore load(const std::filesystem::path& data_dir);

    SettingsStore(SettingsStore&&) noexcept;
    SettingsStore& operator=(SettingsStore&&) noexcept;
    ~SettingsStore();

    // An independent copy of the current settings.
    [[nodiscard]] AppSettings get() const;

    // Makes `settings` the current value and the file's content, and gives them back.
    // InvalidInput, with nothing changed, for settings the file could not hold safely: a number
    // that is not finite, a recordings folder that is not absolute, or a language that is not a
    // language tag ("invalid language"). Otherwise: Io when the folder or the temporary file
    // cannot be written, Serialization for a recordings folder that is not UTF-8, Storage
    // "saving settings: {reason}" when the rename fails. After any failure "settings.json" and
    // the current value are as they were.
    [[nodiscard]] pellix_core::Result<AppSettings> save(AppSettings settings);

    // Saves the current settings as `change` leaves them, with no other save in between: for
    // callers that change one member and must not undo a save made since they last read.
    // `change` runs under the save lock and must not call this store's save or update.
    [[nodiscard]] pellix_core::Result<AppSettings> update(const std::function<void(AppSettings&)>& change);

    // "settings.json" in the data folder.
    [[nodiscard]] const std::filesystem::path& path() const;

private:
    struct State;

    explicit SettingsStore(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace pellix_storage::settings
