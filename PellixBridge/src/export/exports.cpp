/*
 * Gives the C interface its export call: the pointers are copied into a task for run_blocking, and
 * a null job text gets an error reply before any parsing.
 */
#include "PellixBridge.h"

#include <string_view>

#include "export/exporter.hpp"
#include "runtime/reply.hpp"
#include "runtime/run_blocking.hpp"

extern "C" {

char* pellix_export(const char* job_json, pellix_export_progress_fn progress, void* context)
{
    using namespace pellix_bridge;
    return runtime::run_blocking([=]() -> std::string {
        if (job_json == nullptr)
            return runtime::error_reply("invalid export job: no job text");
        return exporting::export_reply(job_json, exporting::ExportReporter(progress, context), {});
    });
}

} // extern "C"
