// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <filesystem>

#include "pellix_core/json/utf8.hpp"
#include "pellix_macos_bridge/ffi.hpp"
#include "router/inline/inline_commands.hpp"

namespace pellix_desktop_lib::router::inline_commands {
namespace {

// A folder's name need not be UTF-8; the page is shown it with the bad bytes replaced.
std::string display_path(const std::filesystem::path& path) { return pellix_core::json::repair_utf8(path.string()); }

} // namespace

std::string_view product_version() { return PELLIX_PRODUCT_VERSION; }

std::string_view product_site() { return PELLIX_SITE_URL; }

commands::system::AppInfo app_info(state::AppState& state)
{
    return {
        .version = std::string(product_version()),
        .bridge_version = pellix_macos_bridge::ffi::query_bridge_version(state.flow.bridge),
        .data_dir = display_path(state.data_dir),
        .recordings_dir = display_path(state.recordings_dir()),
        // Nothing on Linux depends on how the process was started.
        .running_as_app = true,
    };
}

} // namespace pellix_desktop_lib::router::inline_commands
