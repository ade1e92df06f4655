#pragma once

// The job as the one compact JSON text the media module reads: keys in a fixed order, floats in
// the fewest digits that read back to the same double (a value that is not finite as null),
// enumerated values by their lower camel case names. Written straight from the records, never
// through a tree, so a job of hours of frames costs its text and little more.

#include <string>

#include "pellix_core/result.hpp"
#include "pellix_export/job/export_job.hpp"

namespace pellix_export::job {

// Serialization error for a text that is not UTF-8 (a cursor kind, a shortcut, a colour).
[[nodiscard]] pellix_core::Result<std::string> export_job_text(const ExportJob& job);

} // namespace pellix_export::job
