#pragma once

// Language and locale texts ("en-US", "pt_BR") are checked where they enter and again where they
// become file names, so that none can name another folder.

#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_core::domain {

// One to eight letters or digits, then any number of "-" or "_" and one to eight more.
bool is_language_tag(std::string_view text);

// The invalid-input error "invalid language" unless `is_language_tag`.
Result<void> check_language(std::string_view text);

} // namespace pellix_core::domain
