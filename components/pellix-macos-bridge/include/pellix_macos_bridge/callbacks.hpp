#pragma once

// Back-end closures handed to the module as C callbacks. The module gets a trampoline and the
// address of a cell holding the closure as the context pointer; the trampoline finds the closure
// again through that pointer. Owning cells (samples, keys) live as long as the handle that stops
// the module's calls; progress cells borrow the caller's closure for one call. Nothing a closure
// throws reaches the module: it is logged, and an export progress closure that throws cancels.

#include <functional>
#include <string_view>

#include "PellixBridge.h"
#include "pellix_core/domain/track_kind.hpp"

namespace pellix_macos_bridge::ffi {

using pellix_core::domain::TrackKind;

// Runs on the capture's own thread, one sample at a time; the sample is the module's and valid only
// during the call.
using SampleFn = std::function<void(TrackKind kind, const pellix_sample& sample)>;
// Runs on the key monitor's thread with the text of one pressed shortcut.
using KeyFn = std::function<void(std::string_view text)>;
// Runs on a module thread while the calling thread waits.
using ProgressFn = std::function<void(double fraction)>;
// As ProgressFn; answering false cancels the work.
using ExportProgressFn = std::function<bool(double fraction)>;

// Nothing for a NULL sample or context. Kind 0 is Screen, 1 SystemAudio, any other Microphone.
void sample_trampoline(std::int32_t kind, const void* sample, void* context);
// Nothing for a NULL text or context; the closure gets the text with ill-formed UTF-8 replaced.
void key_trampoline(const char* text, void* context);
// The context is always a live ProgressFn cell of the running call.
void progress_trampoline(double fraction, void* context);
bool export_progress_trampoline(double fraction, void* context);

} // namespace pellix_macos_bridge::ffi
