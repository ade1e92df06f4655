#pragma once

// The applications whose audio can be recorded alone: those that play through the audio server
// now. Waits at most 10 seconds for the server.

#include <vector>

#include "pellix_core/domain/capture_targets.hpp"
#include "pellix_core/result.hpp"

namespace pellix_capture::targets {

// One entry per bundle identifier, in the server's order of their first streams; a paused stream
// counts, a stream of this process or of no identifiable application does not.
[[nodiscard]] pellix_core::Result<std::vector<pellix_core::domain::capture::AudioAppInfo>> apps_with_audio();

} // namespace pellix_capture::targets
