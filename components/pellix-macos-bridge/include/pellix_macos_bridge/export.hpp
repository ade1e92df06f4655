#pragma once

// The module's exporter: a job text rendered into the movie or GIF it names. The call blocks its
// thread for as long as the export takes (about a third of the edited length at 1080p on two
// cores), while the module reports progress from a thread of its own.

#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/callbacks.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi {

struct ExportReply {
    // The written file, as the job named it.
    std::string path;
    // In the module's order; none when the reply has no list.
    std::vector<std::string> warnings;

    friend bool operator==(const ExportReply&, const ExportReply&) = default;
};

// Hands `job` to the module. InvalidInput "job contains NUL" for a text the module would read
// only in part, without asking it. `on_progress` is borrowed for the call: it runs on a module
// thread, one call at a time, with fractions from 0 to 1, and answering false asks the module to
// stop; one that throws stops it too. An empty one is not called (and nothing can cancel). The
// module's "error" is Platform with its text ("Export cancelled.", "invalid export job: …"); a
// NULL reply Platform "bridge returned nothing"; a reply without "path", or with fields of the
// wrong type, Serialization with the reader's message.
pellix_core::Result<ExportReply> run_export(
    const BridgeApi& api, std::string_view job, const ExportProgressFn& on_progress);

} // namespace pellix_macos_bridge::ffi
