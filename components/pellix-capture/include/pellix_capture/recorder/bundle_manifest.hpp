#pragma once

// The two small files of a recording bundle that record what a recording is: "project.json", the
// manifest of a finished (or recovered) recording, and "recording.inprogress.json", the marker
// that exists while a recording runs and that start-up recovery reads after a crash. Recovery
// sets a marker it cannot use aside as "recording.unrecoverable.json", content unchanged.
//
// Both files are replaced in one step (a temporary file renamed over the old one), so no reader
// ever sees half of one. Their bytes are fixed: keys sorted by byte value, the manifest indented by
// two blanks without a final line feed, the marker compact.

#include <filesystem>

#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"

namespace pellix_capture::recorder {

using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::RecordingMeta;

// What the bundle's media hold, for the manifest's "tracks".
struct TrackFlags {
    bool screen = false; // "recording.mov" has video frames
    bool system_audio = false;
    bool microphone = false;
    bool cursor = false; // "cursor.jsonl" has at least one line
    bool webcam = false; // "webcam.mov" was finished with video
    bool keys = false; // "keys.jsonl" has at least one line

    friend bool operator==(const TrackFlags&, const TrackFlags&) = default;
};

enum class ManifestOrigin {
    Recorded,
    // Written by the recovery of an interrupted recording: the manifest says "recovered": true.
    Recovered,
};

// The in-progress marker's content: the starting recording (created at its start, duration 0) and
// the request it was started with.
struct Marker {
    RecordingMeta recording;
    RecordingRequest request;

    friend bool operator==(const Marker&, const Marker&) = default;
};

// Writes "project.json" into `bundle_dir`. Errors: the serialization error when a text (the
// bundle path, the title) is not UTF-8, before anything is written; the I/O error of the write.
[[nodiscard]] pellix_core::Result<void> write_project_file(const std::filesystem::path& bundle_dir,
    const RecordingMeta& meta, const RecordingRequest& request, const TrackFlags& tracks, ManifestOrigin origin);

// Writes "recording.inprogress.json" into `bundle_dir`; errors as for the manifest.
[[nodiscard]] pellix_core::Result<void> write_marker(const std::filesystem::path& bundle_dir, const Marker& marker);

// Reads the bundle's "recording.inprogress.json": the I/O error when it cannot be read, the
// serialization error when it is not a marker.
[[nodiscard]] pellix_core::Result<Marker> read_marker(const std::filesystem::path& bundle_dir);

// Renames the bundle's marker to "recording.unrecoverable.json", replacing one set aside before.
[[nodiscard]] pellix_core::Result<void> set_marker_aside(const std::filesystem::path& bundle_dir);

} // namespace pellix_capture::recorder
