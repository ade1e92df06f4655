#pragma once

// The running captures of the process, by handle. Each capture runs one thread per source (the
// picture source first, then the microphone); their callbacks are serialised, so the back end
// sees one sample at a time per capture, as from a serial queue.
//
// Stopping joins those threads, so it returns only after the last callback of the capture. A stop
// issued from inside one of the capture's own callbacks cannot wait for itself: it is refused
// (logged), and the capture only stops delivering once that callback returns.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PellixBridge.h"
#include "devices/capture_source.hpp"

namespace pellix_bridge::devices {

struct SampleCallback {
    pellix_sample_fn function = nullptr; // never null
    void* context = nullptr; // the back end's, passed back unchanged
};

// Starts the threads of a capture of `sources` (the first being the picture source, whose end
// ends the whole capture) and registers it; gives its handle: 1, 2, 3, … never reused in the
// process.
std::intptr_t start_capture(std::string device_name, std::vector<std::unique_ptr<CaptureSource>> sources,
    SampleCallback callback);

// Unknown handles, and handles already stopped, are ignored.
void stop_capture(std::intptr_t handle);

} // namespace pellix_bridge::devices
