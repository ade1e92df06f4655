#pragma once

// A stand-in for the media module's video size and exporter, with what a test sets in one
// process-wide state: the size reply, the progress fractions reported, the reply, and whether the
// export waits for the test before it reports. It records every job text, the thread each export
// ran on and what the progress function answered. The worker thread calls it while the test
// thread sets and reads it, so everything is under one mutex.

// The module's header first; see there.
#include "pellix_macos_bridge/module_header.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_export::service::testing {

struct FakeExport {
    std::string job;
    std::string thread;
    std::vector<bool> answers;
};

struct FakeExporter {
    std::mutex mutex;
    std::condition_variable changed;

    std::optional<std::string> size_reply = R"({"width":640,"height":360})";
    std::vector<double> fractions = {0.0, 0.5, 1.0};
    // Stops after the first false answer, as the module does, with this reply.
    std::string cancelled_reply = R"({"error":"Export cancelled."})";
    // Filled with the job's "output" where it holds "@OUTPUT@"; none answers NULL.
    std::optional<std::string> reply = R"({"path":"@OUTPUT@","warnings":[]})";
    // Written to the job's output before a success reply, as the module renames its file there.
    bool writes_output = true;
    // Throws std::runtime_error in place of answering.
    bool throws = false;
    // While set, an export waits before its first report until released.
    bool holding = false;
    int held = 0;

    std::vector<FakeExport> exports;
};

FakeExporter& fake_exporter();
void reset_fake_exporter();
pellix_macos_bridge::ffi::BridgeApi fake_exporter_api();

// Exports wait from now on until released.
void hold_exports();
// Waits until an export is waiting; false after 10 s.
bool wait_for_held();
void release_exports();

} // namespace pellix_export::service::testing
