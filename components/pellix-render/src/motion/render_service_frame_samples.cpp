// The render service's side of the frame samples: gathering what the motion is computed from.

#include "pellix_render/editor/normalize_project.hpp"
#include "pellix_render/motion/frame_samples.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_render/zoom/clicks.hpp"
#include "pellix_storage/library/library.hpp"

namespace pellix_render::service {

using pellix_core::Result;
using pellix_core::domain::editor::EditorProject;
using pellix_core::domain::editor::PreviewPlan;

// Gathers the inputs for motion::plan_motion and returns its plan. A failed lookup or track load
// ends the call with that error, and no plan is made.
Result<PreviewPlan> RenderService::frame_samples(
    const RecordingId& id, const EditorProject& project, motion::FramesMade frames_made)
{
    const auto meta = PELLIX_TRY(m_library->get(id));
    const std::uint32_t duration = meta.duration_ms;
    // Tested ahead of the track loads, so a refused length costs only the library lookup.
    if (auto checked = motion::check_preview_length(duration); !checked)
        return std::unexpected(std::move(checked).error());

    const std::shared_ptr<const CursorTrack> cursor = PELLIX_TRY(cursor_track(id));
    const std::shared_ptr<const KeysTrack> keys = PELLIX_TRY(keys_track(id));
    const EditorProject normalised = editor::normalize_project(project, duration);

    // Stays null unless the camera hides in silence, since getting the levels can mean measuring
    // the recording's sound.
    std::shared_ptr<const VoiceSpans> spans;
    if (normalised.style.camera.hide_when_silent)
        spans = PELLIX_TRY(voice_levels(id));
    // Empty both when faces are not followed and when no points could be had; either way
    // inputs.faces keeps its default.
    std::optional<std::shared_ptr<const face::FacePoints>> faces;
    if (normalised.style.camera.follow_face)
        faces = PELLIX_TRY(face_points(id));

    const std::span<const tracks::CursorEvent> events =
        cursor ? std::span(*cursor) : std::span<const tracks::CursorEvent>{};
    const std::vector<zoom::CursorClick> clicks = zoom::cursor_clicks(events);

    motion::MotionInputs inputs;
    inputs.duration_ms = duration;
    // The inputs point at this local and at the tracks above, so these must stay in scope until
    // plan_motion returns.
    inputs.project = &normalised;
    inputs.events = events;
    if (keys)
        inputs.presses = keys->presses;
    if (spans)
        inputs.spans = *spans;
    if (faces && *faces)
        inputs.faces = **faces;
    inputs.clicks = clicks;
    inputs.frames_made = std::move(frames_made);
    return motion::plan_motion(inputs);
}

} // namespace pellix_render::service
