#pragma once

// The export job from the text the back end wrote. Strict: every required key present with a
// value of its type, integers without fraction or exponent, nothing filled in for what is absent;
// keys it does not know are ignored wherever they are. The text is read in one pass into the
// records, never as a tree, so a job of hours of frames costs little more than its records.

#include <string_view>

#include "export/job/export_job.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::exporting::job {

// A Serialization error whose message names the place and the fault, for the exporter to put
// after "invalid export job: ": "frames[12]: missing key `ripples`", "fps: expected an integer,
// found a number with a fraction or exponent", or nlohmann's account of a syntax error.
[[nodiscard]] pellix_core::Result<ExportJob> read_export_job(std::string_view text);

} // namespace pellix_bridge::exporting::job
