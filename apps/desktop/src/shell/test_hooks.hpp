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
// PELLIX_TEST_BROKEN_TRAY_ICON set and not empty: the menu-bar item's icon does not decode.
bool broken_tray_icon();
// Whether the test endpoint offers its /test/ paths on the windows: in builds with the hooks.
bool test_views();
// "--test-blank-views" among the arguments (the program's name first): windows are made and
// placed as always, but their views load nothing, so that a browser page driven by the tests is
// the interface in their place. Read once at start, before any window.
void read_arguments(int argc, char** argv);
bool blank_views();

} // namespace pellix_desktop_lib::shell::test_hooks
