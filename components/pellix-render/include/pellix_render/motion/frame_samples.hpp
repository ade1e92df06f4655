#pragma once

// The motion of every preview frame of a recording: zoom and focus, the redrawn cursor, click
// rings, the shortcut overlay, the camera bubble's size, corner and face crop, and the loupe,
// simulated forwards from the start in 33 ms frames with critically damped springs. The preview
// and the export both take their motion from here, so the arithmetic is fixed to the last bit:
// keep the expression shapes as they are (and the build's -ffp-contract=off).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_view.hpp"
#include "pellix_core/result.hpp"
#include "pellix_render/face/face_track_file.hpp"
#include "pellix_render/service/voice_spans.hpp"
#include "pellix_render/tracks/cursor_track.hpp"
#include "pellix_render/tracks/keys_track.hpp"
#include "pellix_render/zoom/clicks.hpp"

namespace pellix_render::motion {

inline constexpr std::uint32_t frame_interval_ms = 33;

// Longer recordings are refused before anything is allocated: a bogus duration would otherwise
// ask for gigabytes of samples.
inline constexpr std::uint32_t longest_preview_ms = 24u * 60u * 60u * 1000u;

// InvalidInput "recording too long to preview" past `longest_preview_ms`.
pellix_core::Result<void> check_preview_length(std::uint32_t duration_ms);

inline constexpr std::size_t frames_a_block = 1024;
using FramesMade = std::function<void(std::span<const pellix_core::domain::editor::FrameSample> made, std::size_t all)>;

// What the motion is computed from. The project must already be normalised to `duration_ms`;
// the lists are sorted by time as the render service gives them. `spans` matter only with the
// camera's hide-when-silent, `faces` only with follow-face.
struct MotionInputs {
    std::uint32_t duration_ms = 0;
    const pellix_core::domain::editor::EditorProject* project = nullptr;
    std::span<const tracks::CursorEvent> events;
    std::span<const tracks::KeyPress> presses;
    std::span<const service::VoiceSpan> spans;
    std::span<const face::FacePoint> faces;
    std::span<const zoom::CursorClick> clicks;
    // Told of the frames made so far, and of how many there will be, each time another
    // `frames_a_block` of them are made and once more with all of them, on the planning thread.
    // The frames it is given are final and stay where they are until the plan is returned, so
    // another thread may read them meanwhile (the reply's text is written while the plan is made).
    FramesMade frames_made;
};

// One sample every 33 ms for T = 0, 33, … ≤ duration. Fails only on a too long recording.
pellix_core::Result<pellix_core::domain::editor::PreviewPlan> plan_motion(const MotionInputs& inputs);

} // namespace pellix_render::motion
