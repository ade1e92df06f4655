#pragma once

// The motion at any recording time, between the frames of a plan: what the export asks for at its
// own frame rate (and 33 ms earlier, for the cursor's trail).

#include "pellix_core/domain/editor_view.hpp"

namespace pellix_render::motion {

// Blends the two frames around `t_ms` (numbers linearly; ripples, keys and the cursor kind from
// the nearer frame; a cursor found in only one of them shows only on that frame's half). A NaN or
// negative time counts as 0 and times past the end give the last frame; the answer's `t` is the
// asked time, cut to whole ms. An empty plan gives the neutral sample. Never fails.
pellix_core::domain::editor::FrameSample sample_at(const pellix_core::domain::editor::PreviewPlan& plan, double t_ms);

} // namespace pellix_render::motion
