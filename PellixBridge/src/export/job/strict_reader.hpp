#pragma once

// Fills a record from JSON text in one pass of nlohmann's SAX parser, without a tree. Keys are
// matched exactly and in any order; unknown keys are skipped whatever they hold (at any depth,
// without recursion); a known key given twice, a required key missing, null where the member is
// not optional, a value of another JSON type, a number with a fraction or exponent for an
// integer, or an integer beyond signed 64 bits refuse the whole text. Syntax errors, invalid
// UTF-8 and numbers beyond a double are nlohmann's to find.
//
// The error is a message naming the place: "frames[12]: missing key `ripples`",
// "audio.clicks[3]: expected a number, found null", "fps: expected an integer, found a number
// with a fraction or exponent".

#include <string>
#include <string_view>

#include "export/job/job_schema.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::exporting::job::schema {

// On failure the record may be partly filled.
[[nodiscard]] pellix_core::Result<void> read_record(std::string_view text, void* record, const RecordTable& table);

} // namespace pellix_bridge::exporting::job::schema
