// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <algorithm>

#include "commands/editor/editing_commands.hpp"
#include "commands/editor/trusted_record.hpp"
#include "commands/editor/typing_ranges.hpp"
#include "commands/registry/commands.hpp"
#include "pellix_render/segments/split_segments.hpp"
#include "pellix_render/zoom/clicks.hpp"

namespace pellix_desktop_lib::commands::editor {

using pellix_core::CoreError;
using pellix_core::Result;
namespace segments = pellix_render::segments;

Answer<std::vector<ZoomRegion>> auto_zoom_regions(state::AppState& state, RecordingId id, double scale)
{
    // The lambda runs at once. It gives PELLIX_TRY a function to return from, and `answered` turns
    // its result into the command's answer.
    return answered([&]() -> Result<std::vector<ZoomRegion>> {
        const TrustedRecord record = PELLIX_TRY(trusted_record(*state.library, id));
        const auto track = PELLIX_TRY(state.renderer->cursor_track(id));
        // A track that cannot be read has already returned its own error above; this is a
        // recording that simply has none.
        if (!track)
            return std::unexpected(CoreError::invalid_input("this recording has no cursor data"));
        const auto clicks = pellix_render::zoom::cursor_clicks(*track);
        // A scale outside the limits is brought to the nearest one, not refused.
        return pellix_render::zoom::zoom_regions_from_clicks(
            clicks, record.meta.duration_ms, std::clamp(scale, lowest_zoom_scale, highest_zoom_scale));
    }());
}

// Works on the segments the caller sends and answers with a new list; nothing is saved here.
Answer<std::vector<ClipSegment>> speed_up_typing(
    state::AppState& state, RecordingId id, std::vector<ClipSegment> segments, double speed)
{
    return answered([&]() -> Result<std::vector<ClipSegment>> {
        // The record itself is not needed. The call stands for its check: a recording that fails
        // it is refused before its keys are read.
        PELLIX_TRY(trusted_record(*state.library, id));
        const auto keys = PELLIX_TRY(state.renderer->keys_track(id));
        if (!keys)
            return std::unexpected(CoreError::invalid_input("this recording has no keyboard data"));
        // Only the times of the keys are used to find the stretches of typing.
        const auto stretches = typing_ranges(keys->times);
        return segments::split_segments(segments, stretches, segments::SplitMode::SpeedUp,
            std::clamp(speed, lowest_typing_speed, highest_typing_speed));
    }());
}

} // namespace pellix_desktop_lib::commands::editor
