/*
 * Decides whether settings may be saved, by running the folder, language and number checks in
 * turn. The first failure ends the run and is the error returned, so settings with several faults
 * report only one.
 */
#include "settings/settings_checks.hpp"

#include <fmt/format.h>

#include "file/finite_numbers.hpp"
#include "pellix_core/config_json.hpp"
#include "pellix_core/domain/language.hpp"
#include "pellix_storage/project/bundle.hpp"

namespace pellix_storage::settings {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::config::AppSettings;

Result<void> check_recordings_dir(const AppSettings& settings)
{
    // An unset folder is valid; only a given one is checked.
    if (!settings.recordings_dir)
        return {};
    return project::check_recordings_dir(*settings.recordings_dir);
}

Result<void> check_languages(const AppSettings& settings)
{
    using pellix_core::domain::check_language;
    PELLIX_TRY(check_language(settings.captions.source_locale));
    for (const std::string& language : settings.captions.translate_to)
        PELLIX_TRY(check_language(language));
    // Optional, unlike the source language: when it is unset there is no tag to check.
    if (settings.export_settings.burn_in_captions)
        PELLIX_TRY(check_language(*settings.export_settings.burn_in_captions));
    return {};
}

Result<void> check_numbers(const AppSettings& settings)
{
    // The result names the place of the offending number, which goes into the message; an empty
    // result means every number passed.
    auto found = file::first_non_finite(settings);
    if (!found)
        return {};
    return std::unexpected(
        CoreError::invalid_input(fmt::format("settings hold a number that is not finite at `{}`", *found)));
}

} // namespace

Result<void> check_savable(const AppSettings& settings)
{
    PELLIX_TRY(check_recordings_dir(settings));
    PELLIX_TRY(check_languages(settings));
    return check_numbers(settings);
}

} // namespace pellix_storage::settings
