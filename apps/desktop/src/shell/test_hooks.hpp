#pragma once

// Switches for tests, read from the environment only in builds configured with
// PELLIX_TEST_HOOKS; a release build compiles release_hooks.cpp, where each answers none.

#include <filesystem>
#include <optional>

#include "pellix_core/time/utc_time.hpp"

namespace pellix_desktop_lib::shell::test_hooks {

// PELLIX_TEST_PAGES: a folder whose files are served in place of the compiled pages.
std::optional<std::filesystem::path> pages_folder();
// PELLIX_TEST_CLOCK: an RFC 3339 time every log line carries.
std::optional<pellix_core::time::UtcTime> log_clock();
// PELLIX_TEST_LOG_RECORDS: lines "<level> <target> <message>" logged right after start;
// a target "glib:<domain>" goes through GLib's logging instead.
void emit_log_records();

} // namespace pellix_desktop_lib::shell::test_hooks
