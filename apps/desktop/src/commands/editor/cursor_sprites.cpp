// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/editor/media_commands.hpp"
#include "commands/registry/commands.hpp"
#include "pellix_macos_bridge/capture.hpp"

namespace pellix_desktop_lib::commands::editor {

frame::Deferred<SpritesAnswer> cursor_sprites(state::AppState& state, const frame::BlockingPool& pool)
{
    return frame::run_on_blocking_pool(pool, registry::cmd::cursor_sprites::name,
        [bridge = state.flow.bridge] { return pellix_macos_bridge::ffi::cursor_sprites(bridge); });
}

} // namespace pellix_desktop_lib::commands::editor
