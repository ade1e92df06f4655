#pragma once

// One export from its job to the finished file. The file is written beside "output" as
// ".<name>.partial-XXXXXX" and renamed over "output" only when complete, so a failure or a
// cancel removes that file alone: a file already at "output" stays until a new one replaces it.

#include <string>
#include <string_view>
#include <vector>

#include "export/export_reporter.hpp"
#include "export/export_sound.hpp"
#include "export/job/export_job.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::exporting {

enum class VideoCoding {
    // H.264 in MPEG-4, HEVC in QuickTime for "mov", a GIF for "gif".
    Standard,
    // FFV1 in QuickTime for every movie format: the frames exactly as drawn, for measuring what an
    // encode lost.
    Lossless,
};

struct ExportSettings {
    VideoCoding coding = VideoCoding::Standard;
    SoundPreparer sound = mixed_sound;
};

class Exporter {
public:
    // Holds `job` and `reporter`, which must outlive it; the job must have passed check_job_limits.
    Exporter(const job::ExportJob& job, ExportReporter& reporter, ExportSettings settings)
        : m_job(job)
        , m_reporter(reporter)
        , m_settings(std::move(settings))
    {
    }

    // The warnings of the sound and the pictures, or the failure worded for the reply.
    [[nodiscard]] pellix_core::Result<std::vector<std::string>> run();

private:
    const job::ExportJob& m_job;
    ExportReporter& m_reporter;
    ExportSettings m_settings;
};

// The reply of pellix_export for a job text: {"path","warnings"} or {"error"}.
std::string export_reply(std::string_view job_text, ExportReporter reporter, const ExportSettings& settings);

} // namespace pellix_bridge::exporting
