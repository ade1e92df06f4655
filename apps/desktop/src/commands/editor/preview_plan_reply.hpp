#pragma once

// The reply of preview_plan: the plan's compact JSON written once into one buffer, reserved up
// front for the whole text, rather than into one that doubles as it fills. A plan of a long
// recording is tens of megabytes; every doubling would take fresh pages and copy what was
// written, on the pool thread that answers. Reserved room that is never written costs no memory.
// The buffers ask for large pages (large_text.hpp): first writes of fresh memory were as costly
// as the writing itself.
//
// The command itself writes its reply while the plan is made (plan_text_writer.hpp); this writer
// is for a plan that was not handed on as it was made.

#include <cstddef>
#include <string>

#include "pellix_core/domain/editor_view.hpp"
#include "pellix_core/json/error.hpp"

namespace pellix_desktop_lib::commands::editor {

// A frame's members with every number at its longest (24 characters) and the cursor and
// shortcut present; a ring and a shortcut's text add their own.
inline constexpr std::size_t preview_plan_frame_room = 512;

// Room for the plan's text: more than a frame ever takes, so the buffer is not grown.
std::size_t preview_plan_text_room(const pellix_core::domain::editor::PreviewPlan& plan);

pellix_core::json::JsonResult<std::string> preview_plan_text(const pellix_core::domain::editor::PreviewPlan& plan);

} // namespace pellix_desktop_lib::commands::editor
