#pragma once

// Turning the main loop from a test or a bench until something holds, so that window work,
// page replies and posted tasks get through meanwhile.

#include <chrono>
#include <thread>

#include <glib.h>
#include <gtk/gtk.h>

namespace pellix_testing {

// Runs every pending GTK event, then pauses, until `done` holds (true) or `bound` passes (false).
template <typename Predicate>
bool pump_gtk_until(Predicate&& done, std::chrono::milliseconds bound,
    std::chrono::milliseconds pause = std::chrono::milliseconds(1))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        std::this_thread::sleep_for(pause);
    }
    return true;
}

// Turns the default main context, waiting for its next source when nothing is ready, until
// `done` holds (true) or `bound` passes (false): no pause between turns, for benches.
template <typename Predicate>
bool iterate_main_context_until(Predicate&& done, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE) || g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

} // namespace pellix_testing
