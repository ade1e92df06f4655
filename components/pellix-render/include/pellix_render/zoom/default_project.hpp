#pragma once

// The editor document of a recording that has none yet.

#include <cstdint>
#include <optional>
#include <span>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_render/tracks/cursor_track.hpp"

namespace pellix_render::zoom {

// Version 1; the defaults' style, or the start look when they carry none; with cursor samples,
// automatic zoom on and the regions of their clicks at scale 2 (none and off without); the default
// scale 2; one segment over the whole recording at speed 1; the defaults' audio mix; no masks.
// Returned as built, not normalised.
pellix_core::domain::editor::EditorProject default_project(std::uint32_t duration_ms,
    std::optional<std::span<const tracks::CursorEvent>> samples,
    const pellix_core::domain::editor::ProjectDefaults& defaults);

} // namespace pellix_render::zoom
