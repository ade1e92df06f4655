#pragma once

// Which installed locale stands for a requested one. Requests come as the settings hold them
// ("en-US", "en_US", "en", "en-GB"); the recogniser answers with the locale it used.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellix_bridge::speech {

// "_" read as "-": an installed locale equal to the request, case aside, first; otherwise the
// first installed locale with the same primary language subtag; none when no language matches.
std::optional<std::string> equivalent_locale(std::string_view requested, std::span<const std::string> installed);

} // namespace pellix_bridge::speech
