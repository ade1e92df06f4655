/*
 * Gives each test hook an inert answer, so callers take their ordinary path: with no fixed log
 * clock, for one, lines carry the current time.
 */
#include "shell/test_hooks.hpp"

namespace pellix_desktop_lib::shell::test_hooks {

std::optional<std::filesystem::path> pages_folder() { return std::nullopt; }

std::optional<pellix_core::time::UtcTime> log_clock() { return std::nullopt; }

void emit_log_records() {}

bool broken_tray_icon() { return false; }

bool test_views() { return false; }

void read_arguments(int, char**) {}

bool blank_views() { return false; }

} // namespace pellix_desktop_lib::shell::test_hooks
