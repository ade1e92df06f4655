#pragma once

// The text of one log line: "2026-01-02T03:04:05.123456Z  INFO pellix_desktop_lib: message k=v\n".
// The time is UTC with six fractional digits, the level right-aligned in five characters, fields
// in display form after the message. Colour marks the time and target dim and the level by
// severity; only standard error gets it.

#include <string>

#include "pellix_core/log/log.hpp"
#include "pellix_core/time/utc_time.hpp"

namespace pellix_desktop_lib::shell {

enum class Colour { Off, Ansi };

std::string format_log_line(pellix_core::time::UtcTime time, const pellix_core::log::Record& record, Colour colour);

} // namespace pellix_desktop_lib::shell
