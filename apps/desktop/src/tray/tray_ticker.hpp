#pragma once

// The menu-bar title's clock: every 500 ms, the first tick at once, a late tick followed by the
// ones it missed at once (each deadline follows the previous one, not the late wake-up). A tick
// reads the recorder without waiting for it (a start in progress skips the tick) and refreshes
// the item unless the recorder is idle; the idle title is cleared by the recorder's own event.

#include <chrono>
#include <memory>

#include <asio/io_context.hpp>

#include "pellix_capture/recorder/recorder.hpp"
#include "tray/tray.hpp"

namespace pellix_desktop_lib::tray {

inline constexpr std::chrono::milliseconds tray_tick = std::chrono::milliseconds(500);

// Runs for as long as `context` runs.
void start_tray_ticker(asio::io_context& context, std::shared_ptr<Tray> tray,
    std::shared_ptr<pellix_capture::recorder::Recorder> recorder);

} // namespace pellix_desktop_lib::tray
