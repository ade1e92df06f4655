/*
 * Runs a whole export job from a file and returns the module's JSON reply. run_job picks out the
 * job path and the lossless switch, export_job reads the file and installs the interrupt handler,
 * and exported calls the module. Ctrl+C only sets a shared flag; report, called back during the
 * export, passes it on.
 */
#include "job_command.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "PellixBridge.h"
#include "export/exporter.hpp"

namespace pellix_export_tool {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Written by the signal handler and read by report. Nothing sets it back to false, so it serves
// one export per process.
std::atomic<bool> interrupted{false};

extern "C" void on_interrupt(int)
{
    interrupted.store(true);
}

// Returning false asks the exporter to stop, so an interrupt takes effect at the next progress
// call. A fraction of 0.25 prints as "progress 0.2500".
bool report(double fraction, void*)
{
    std::fprintf(stderr, "progress %.4f\n", fraction);
    return !interrupted.load();
}

Result<std::string> read_job(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(CoreError::not_found("no job file " + path));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::unexpected(CoreError::platform("could not read " + path));
    return text;
}

// The module's reply, freed with the module's own function.
std::string exported(const std::string& job, bool lossless)
{
    if (lossless) {
        namespace exporting = pellix_bridge::exporting;
        return exporting::export_reply(job, exporting::ExportReporter(&report, nullptr),
            {.coding = exporting::VideoCoding::Lossless, .sound = exporting::no_sound});
    }
    const std::unique_ptr<char, decltype(&pellix_string_free)> reply(
        pellix_export(job.c_str(), &report, nullptr), &pellix_string_free);
    // A std::string cannot be built from a null pointer, so a null reply becomes an empty string.
    return reply ? std::string(reply.get()) : std::string();
}

Result<std::string> export_job(const std::string& path, bool lossless)
{
    const std::string job = PELLIX_TRY(read_job(path));
    // Installed only once the job has been read; until then Ctrl+C ends the process in the usual
    // way.
    struct sigaction action {};
    action.sa_handler = &on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    const std::string reply = exported(job, lossless);
    // With exceptions turned off, text that is not JSON yields a discarded value, for which
    // is_object is false. Only a string under "error" makes the export a failure; any other reply
    // is returned unchanged.
    const auto parsed = nlohmann::json::parse(reply, nullptr, false);
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())
        return std::unexpected(CoreError::platform(parsed["error"].get<std::string>()));
    return reply;
}

} // namespace

CommandOutcome run_job(std::span<const std::string> arguments)
{
    std::optional<std::string> job;
    bool lossless = false;
    for (const std::string& argument : arguments) {
        if (argument == "--lossless")
            lossless = true;
        else if (!job)
            job = argument;
        else
            return std::unexpected("job takes one job file");
    }
    if (!job)
        return std::unexpected("job needs a job file");
    return export_job(*job, lossless);
}

} // namespace pellix_export_tool
