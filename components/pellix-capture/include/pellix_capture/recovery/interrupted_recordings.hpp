#pragma once

// Start-up recovery of recordings the process did not live to save. A bundle folder that still
// holds "recording.inprogress.json" was interrupted: its screen and camera movies are cut back to
// their last whole fragment (see torn_fragment.hpp), the screen movie is probed and, when at least
// 500 ms of it can be read, the bundle gets a thumbnail (when it has video), a "project.json"
// marked "recovered" and a library row, and loses its marker. A bundle without usable media has
// its marker set aside as "recording.unrecoverable.json" and is never looked at again. A bundle
// that was saved (it has "project.json") only loses the stale marker, after its row is made sure
// of: a save interrupted between the manifest and the library insert is completed from the
// manifest, so that a saved recording never drops out of the library.
//
// Only direct entries of the recordings folder that are folders (not links to them) named
// "*.pellix" are candidates. Every problem of one bundle is logged (target
// pellix_capture::recovery) and ends that bundle's handling; the bundle keeps its marker and is
// tried again at the next start. Nothing is published: the library's change shows in its next
// listing.
//
// Threads: runs on the caller's thread and blocks for the probes and writes; nothing else may
// write the bundles meanwhile. The library is used through its own lock.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_storage::library {
class Library;
}

namespace pellix_capture::recovery {

inline constexpr std::string_view log_target = "pellix_capture::recovery";

// The titles of the recordings now in the library that were not before, in scan order. A folder
// that cannot be listed gives none, silently.
std::vector<std::string> recover_interrupted_recordings(
    const std::filesystem::path& recordings_dir, pellix_storage::library::Library& library);

} // namespace pellix_capture::recovery
