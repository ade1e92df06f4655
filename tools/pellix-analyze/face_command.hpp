#pragma once

#include <span>
#include <string>

#include "analyze_commands.hpp"

namespace pellix_analyze {

// `face-track <movie>`: the media module's face samples of a camera movie, printed as
// "face-track.json" holds them.
CommandOutcome face_track_command(std::span<const std::string> arguments);

// `face-points <recording id> --data <data folder>`: the render service's face points of the
// recording, [{"t","x","y"}] in time order, or null when it has no camera movie. Tracks the
// camera movie and writes "face-track.json" when that file is missing or unreadable.
CommandOutcome face_points_command(std::span<const std::string> arguments);

} // namespace pellix_analyze
