#pragma once

// The export job as the back end builds it for one export: the output's frame rate, size, bit
// rate and screen placement, the motion of every output frame, the audio edit list and the
// burned-in captions. Written once as the job text (job_text.hpp) that the media module renders
// from; built by build_export_job, which says how each value is found.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_view.hpp"
#include "pellix_core/domain/export.hpp"

namespace pellix_export::job {

// Canvas size in pixels (even, at least 2) and the screen content's rectangle on it.
struct JobLayout {
    std::uint32_t width = 2;
    std::uint32_t height = 2;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    // Never negative.
    double radius = 0;
    double pad = 0;

    friend bool operator==(const JobLayout&, const JobLayout&) = default;
};

// A mask of the document shown in one frame, at the opacity of its fade.
struct FrameMask {
    pellix_core::domain::editor::MaskKind kind = pellix_core::domain::editor::MaskKind::Blur;
    pellix_core::domain::editor::Crop rect;
    double opacity = 0;

    friend bool operator==(const FrameMask&, const FrameMask&) = default;
};

struct TrailPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const TrailPoint&, const TrailPoint&) = default;
};

struct JobFrame {
    // The motion at the frame's recording time; `motion.t` is that time (whole ms).
    pellix_core::domain::editor::FrameSample motion;
    std::vector<FrameMask> masks;
    // Where the cursor was 33 ms of recording time earlier.
    std::optional<TrailPoint> trail;

    friend bool operator==(const JobFrame&, const JobFrame&) = default;
};

struct JobMusic {
    std::string path;
    // 0 to 1.
    double volume = 0;
    // Music gains at every 100 ms of output time, three decimals; empty when not ducked.
    std::vector<double> duck_gains;

    friend bool operator==(const JobMusic&, const JobMusic&) = default;
};

struct JobAudio {
    // The kept segments, each at the speed the whole export uses for it.
    std::vector<pellix_core::domain::editor::ClipSegment> segments;
    std::vector<pellix_core::domain::editor::AudioTrackKind> track_kinds;
    double system_volume = 1;
    double mic_volume = 1;
    bool normalize = false;
    bool reduce_noise = false;
    bool echo_cancellation = false;
    bool voice_mode = false;
    // Output length in ms.
    double duration_ms = 0;
    // Output times (whole ms) of click sounds.
    std::vector<double> clicks;
    std::optional<JobMusic> music;

    friend bool operator==(const JobAudio&, const JobAudio&) = default;
};

// A caption cue on the output timeline; times keep their fractions.
struct RetimedCue {
    double start_ms = 0;
    double end_ms = 0;
    std::string text;

    friend bool operator==(const RetimedCue&, const RetimedCue&) = default;
};

struct ExportJob {
    // Paths as UTF-8 text; ill-formed bytes were replaced.
    std::string media;
    std::optional<std::string> webcam;
    std::string output;
    pellix_core::domain::exporting::ExportFormat format = pellix_core::domain::exporting::ExportFormat::Mp4;
    std::uint32_t fps = 1;
    // Bits per second.
    std::uint64_t bitrate = 0;
    JobLayout layout;
    // The document's style as it stands (crop and padding unclamped).
    pellix_core::domain::editor::Style style;
    // At least one.
    std::vector<JobFrame> frames;
    // None for GIF and when there is nothing to hear.
    std::optional<JobAudio> audio;
    // None when no captions are burned in.
    std::optional<std::vector<RetimedCue>> captions;

    friend bool operator==(const ExportJob&, const ExportJob&) = default;
};

} // namespace pellix_export::job
