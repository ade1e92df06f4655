/*
 * Adds the editor view types and the transcript types to a table owned by the caller, each under
 * its own name as a string and each built by instantiating entry with the domain type.
 */
#include "type_entry.hpp"

#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/domain/transcript_json.hpp"

namespace pellix_core_tool {

void add_editor_types(TypeTable& types)
{
    using namespace pellix_core::domain;
    // The key is written by hand beside its type and the compiler does not compare the two, so
    // renaming or adding a type means changing both halves of its row.
    types.insert({
        // what the editor is handed
        {"EditorState", entry<editor::EditorState>()},
        {"PreviewPlan", entry<editor::PreviewPlan>()},
        {"FrameSample", entry<editor::FrameSample>()},
        {"CursorSample", entry<editor::CursorSample>()},
        {"Ripple", entry<editor::Ripple>()},
        {"KeySample", entry<editor::KeySample>()},
        {"AudioTrackKind", entry<editor::AudioTrackKind>()},
        // transcripts and captions
        {"Speaker", entry<transcript::Speaker>()},
        {"TranscriptWord", entry<transcript::TranscriptWord>()},
        {"TranscriptSegment", entry<transcript::TranscriptSegment>()},
        {"Transcript", entry<transcript::Transcript>()},
        {"CaptionCue", entry<transcript::CaptionCue>()},
        {"CaptionTrack", entry<transcript::CaptionTrack>()},
    });
}

} // namespace pellix_core_tool
