#pragma once

// What the media module should read from the text of a job the back end built: the back end's
// record put into the module's, value for value, so a test can compare the two whole.

#include "export/job/export_job.hpp"
#include "pellix_export/job/export_job.hpp"

namespace pellix_export::job {

pellix_bridge::exporting::job::ExportJob module_form(const ExportJob& job);

} // namespace pellix_export::job
