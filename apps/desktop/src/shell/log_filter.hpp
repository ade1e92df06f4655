#pragma once

// The directives of PELLIX_LOG as the process applies them: the default "info,pellix=debug" when
// the variable is unset, not UTF-8, or holds a directive that does not parse; nothing at all when
// it is set but empty. Level names are read in either case ("WARN", "warn").

#include <optional>
#include <string>
#include <string_view>

namespace pellix_desktop_lib::shell {

inline constexpr std::string_view default_log_filter = "info,pellix=debug";

// The filter text for pellix_core::log::set_filter.
std::string log_filter_directives(std::optional<std::string_view> variable);

} // namespace pellix_desktop_lib::shell
