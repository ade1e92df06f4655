#pragma once

// What one capture reads its pictures (and a device's own audio) from. A real camera and the
// synthetic test sources implement the same interface, so both run through the same capture
// thread, delivery and stop.
//
// Threads: a source is made on the starting thread, then driven only by its capture's thread.

#include <cstdint>
#include <functional>
#include <stop_token>

#include "PellixBridge.h"

namespace pellix_bridge::devices {

// Kinds delivered with the samples, as the back end numbers its tracks.
enum class SampleKind : std::int32_t { Video = 0, DeviceAudio = 1, Microphone = 2 };

// Hands one sample on; the sample is valid only during the call.
using SampleSink = std::function<void(SampleKind kind, const pellix_sample& sample)>;

enum class SourceStep {
    // Call again for the next samples.
    Continue,
    // The device is gone (unplugged, or the synthetic failure switch); nothing more will come.
    Ended,
};

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    CaptureSource(const CaptureSource&) = delete;
    CaptureSource& operator=(const CaptureSource&) = delete;

    // Waits for the next picture (and the audio that belongs with it) and delivers it to `sink`.
    // Returns soon after `stop` is requested, delivering nothing more then.
    virtual SourceStep deliver_next(std::stop_token stop, const SampleSink& sink) = 0;

protected:
    CaptureSource() = default;
};

} // namespace pellix_bridge::devices
