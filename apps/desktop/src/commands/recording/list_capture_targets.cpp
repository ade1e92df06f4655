// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/recording/target_commands.hpp"
#include "commands/registry/commands.hpp"
#include "pellix_capture/targets/capture_targets.hpp"

namespace pellix_desktop_lib::commands::recording {

frame::Deferred<TargetsAnswer> list_capture_targets(state::AppState& state, const frame::BlockingPool& pool)
{
    return frame::run_on_blocking_pool(pool, registry::cmd::list_capture_targets::name,
        [bridge = state.flow.bridge] { return pellix_capture::targets::capture_targets(bridge); });
}

} // namespace pellix_desktop_lib::commands::recording
