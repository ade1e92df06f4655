/*
 * Serializes the preview plan and the editor state, and maps a time to a preview frame.
 */
#include "pellix_core/domain/editor_view.hpp"

#include <algorithm>

#include "pellix_core/domain/editor_view_json.hpp"

namespace pellix_core::domain::editor {

std::optional<std::size_t> PreviewPlan::frame_index(std::uint32_t t_ms) const
{
    if (frames.empty())
        return std::nullopt;
    // A zero interval counts as 1 to avoid dividing by zero. With an interval of 100 and 5 frames,
    // 250 gives index 2 and 900 the last one, 4.
    std::uint32_t interval = std::max<std::uint32_t>(interval_ms, 1);
    return std::min<std::size_t>(t_ms / interval, frames.size() - 1);
}

Result<std::string> PreviewPlan::serialize() const { return json::to_text(*this); }

Result<void> PreviewPlan::serialize_to(json::TextOutput& output) const { return json::write_text(*this, output); }

Result<std::string> EditorState::serialize() const { return json::to_text(*this); }

} // namespace pellix_core::domain::editor
