#pragma once

#include "pellix_core/config.hpp"
#include "pellix_core/result.hpp"

namespace pellix_storage::settings {

// The invalid-input error for settings that must not reach the file: a number that is not
// finite (it would be written as null and make the whole file unreadable), a recordings folder
// that is not an absolute path (it would depend on the working folder), and a language that is
// not a tag (languages become caption file names).
pellix_core::Result<void> check_savable(const pellix_core::config::AppSettings& settings);

} // namespace pellix_storage::settings
