// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/recording/target_commands.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::recording {

using pellix_core::CoreError;

// Each code becomes a kind of error with its detail: 1 is permission denied, 2 is not found. The
// default case takes any other nonzero code, negative ones included, so an unknown code is never
// reported as success.
pellix_core::Result<void> resize_outcome(std::int32_t code)
{
    switch (code) {
    case 0:
        return {};
    case 1:
        return std::unexpected(CoreError::permission_denied(std::string(resize_needs_x11)));
    case 2:
        return std::unexpected(CoreError::not_found(std::string(resize_window_gone)));
    default:
        return std::unexpected(CoreError::platform(std::string(resize_size_refused)));
    }
}

frame::Deferred<ResizeAnswer> resize_window(
    state::AppState& state, const frame::BlockingPool& pool, std::uint32_t window_id, double width, double height)
{
    // The lambda holds its own copies of the bridge, the id and the size rather than a reference
    // to `state`, because it runs on a pool thread, possibly after this call has returned.
    return frame::run_on_blocking_pool(pool, registry::cmd::resize_window::name,
        [bridge = state.flow.bridge, window_id, width, height]() -> pellix_core::Result<void> {
            auto* resize = PELLIX_TRY(pellix_macos_bridge::ffi::require(bridge.resize_window, "pellix_resize_window"));
            return resize_outcome(resize(window_id, width, height));
        });
}

} // namespace pellix_desktop_lib::commands::recording
