#pragma once

// Turns everything gathered for one export into its job: a pure computation, no files, locks or
// events. The frame list is sized once, and each frame costs two motion look-ups (at its time and
// 33 ms before, for the cursor's trail) and one pass over the masks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_view.hpp"
#include "pellix_core/domain/export.hpp"
#include "pellix_core/domain/transcript.hpp"
#include "pellix_core/result.hpp"
#include "pellix_export/job/edit_timeline.hpp"
#include "pellix_export/job/export_job.hpp"
#include "pellix_render/service/voice_spans.hpp"

namespace pellix_export::job {

// Longest edited video an export takes: past it the frame list alone would not fit in memory.
inline constexpr std::uint64_t longest_edit_ms = 24ull * 60 * 60 * 1000;

// Recording time before a frame's own at which the cursor's trail is taken.
inline constexpr std::uint32_t trail_offset_ms = 33;

struct JobInputs {
    std::string media_path;
    std::optional<std::string> camera_path;
    std::string output_path;
    pellix_core::domain::exporting::ExportSettings settings;
    // The screen movie's natural size.
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    // Normalised.
    const pellix_core::domain::editor::EditorProject* project = nullptr;
    // The motion of the whole recording.
    const pellix_core::domain::editor::PreviewPlan* samples = nullptr;
    std::span<const pellix_core::domain::editor::AudioTrackKind> track_kinds;
    // Mouse presses, ms of recording time.
    std::span<const std::uint32_t> clicks;
    // Speech of the microphone; needed only when ducked music plays.
    std::span<const pellix_render::service::VoiceSpan> speech_spans;
    // The burned-in caption track's cues; none when nothing is burned in.
    std::optional<std::span<const pellix_core::domain::transcript::CaptionCue>> caption_cues;
};

// InvalidInput "the edited video is too long" past `longest_edit_ms`, and "the recording has no
// picture size" for a source width or height of 0, before anything is built. Motion values that
// are not finite take their neutral value (zoom, scales and loupe 1, focus, face and loupe
// position 0.5, others 0), counted in one "export warning" log line.
[[nodiscard]] pellix_core::Result<ExportJob> build_export_job(const JobInputs& inputs);

// The music's gains at 0, 100, … ms of output time (T div 100 + 1 of them), easing towards 0.25
// while someone speaks and back to 1 otherwise, each rounded to three decimals.
std::vector<double> duck_gains(const EditTimeline& timeline,
    std::span<const pellix_render::service::VoiceSpan> speech_spans);

} // namespace pellix_export::job
