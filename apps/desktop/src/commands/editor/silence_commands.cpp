// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/editor/editing_commands.hpp"
#include "commands/editor/silence_gaps.hpp"
#include "commands/editor/trusted_record.hpp"
#include "commands/registry/commands.hpp"
#include "pellix_render/segments/split_segments.hpp"

namespace pellix_desktop_lib::commands::editor {

using pellix_core::CoreError;
using pellix_core::Result;
namespace segments = pellix_render::segments;

// The work runs after this call may have returned, so the closure holds its own library and
// renderer handles and the moved segments rather than a reference to the state.
frame::Deferred<Answer<std::vector<ClipSegment>>> remove_silences(state::AppState& state,
    const frame::BlockingPool& pool, RecordingId id, std::vector<ClipSegment> segments, std::uint32_t min_ms)
{
    return frame::run_on_blocking_pool(pool, registry::cmd::remove_silences::name,
        [library = state.library, renderer = state.renderer, id, segments = std::move(segments),
            min_ms]() -> Result<std::vector<ClipSegment>> {
            // Comes first so that an unknown recording or a refused bundle ends the command before
            // any audio levels are asked for; the record also supplies the duration that bounds
            // the last gap.
            const TrustedRecord record = PELLIX_TRY(trusted_record(*library, id));
            const auto spans = PELLIX_TRY(renderer->voice_levels(id));
            const auto gaps = silence_gaps(*spans, record.meta.duration_ms, min_ms);
            // The speed is not used when removing.
            std::vector<ClipSegment> kept = segments::split_segments(segments, gaps, segments::SplitMode::Remove, 1);
            // Gaps that cover every segment would leave an empty timeline, so this is answered as
            // an error instead of an empty list.
            if (kept.empty())
                return std::unexpected(CoreError::invalid_input("no speech found to keep"));
            return kept;
        });
}

frame::Deferred<Answer<std::vector<SpeechSpan>>> speech_spans(
    state::AppState& state, const frame::BlockingPool& pool, RecordingId id)
{
    return frame::run_on_blocking_pool(pool, registry::cmd::speech_spans::name,
        [library = state.library, renderer = state.renderer, id]() -> Result<std::vector<SpeechSpan>> {
            // Only the check matters here: the record is discarded, but a failure still returns
            // before the levels are read.
            PELLIX_TRY(trusted_record(*library, id));
            const auto spans = PELLIX_TRY(renderer->mic_levels(id));
            std::vector<SpeechSpan> pairs;
            pairs.reserve(spans.size());
            // Reduces each span to its start and end, in the order the renderer gave them.
            for (const auto& span : spans)
                pairs.emplace_back(span.start_ms, span.end_ms);
            return pairs;
        });
}

} // namespace pellix_desktop_lib::commands::editor
