#pragma once

// A movie the user already has, made a library recording: its streams copied unchanged into
// "recording.mov" of a new bundle, with a thumbnail, the manifest "project.json" and a library
// record. The imported recording is a screen recording without cursor, camera or key data; its
// audio tracks say which of system audio and microphone it has (a one-channel track is a
// microphone, any other a system-audio track).
//
// What is left after a failure: nothing before the bundle exists; nothing while the movie is
// copied (the new bundle, and only it, is removed again); after the copy the bundle stays, with
// no library record, and a warning in the log names it.
//
// Blocks its thread for the whole copy; takes no lock of its own (the library's only inside
// Library::insert), so imports may run side by side and beside a recording.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"
#include "pellix_storage/library/library.hpp"

namespace pellix_capture::import {

inline constexpr std::string_view log_target = "pellix_capture::import";
inline constexpr std::string_view fallback_title = "Imported video";

// The title of a movie named `stem` (its file name without the last extension): ill-formed
// UTF-8 replaced, Unicode white space trimmed from both ends, "Imported video" when nothing is
// left or there is no name.
std::string import_title(const std::optional<std::string>& stem);

// Imports `source` into a new bundle of `recordings_dir` under `title` and adds its record,
// created now. Refusals before anything is made: InvalidInput "bad path" for a source holding a
// NUL byte; NotFound with the source path as its text when it is not an absolute path to an
// existing regular file (a folder, FIFO or device is never opened); the errors of the bundle's
// creation. During the copy: the module's Platform error ("Pellix can't read video from that
// file. Try an MP4 or MOV.", …) or a Serialization error for a length beyond 32 bits. After it:
// the error of the manifest or the library.
[[nodiscard]] pellix_core::Result<pellix_core::domain::recording::RecordingMeta> import_video(
    const pellix_macos_bridge::ffi::BridgeApi& bridge, pellix_storage::library::Library& library,
    const std::filesystem::path& recordings_dir, const std::filesystem::path& source, const std::string& title);

} // namespace pellix_capture::import
