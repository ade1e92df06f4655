#include "flow/recording_toggle.hpp"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "flow/recording_flow.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::flow {
namespace {

using pellix_core::domain::capture::RecorderState;

// The recorders a stop thread works for now. A press repeated before the recorder reaches
// "finishing" would otherwise start a second finish, which fails and logs a failed save.
class StopsUnderWay {
public:
    bool claim(const void* recorder)
    {
        std::lock_guard lock(m_mutex);
        return m_recorders.insert(recorder).second;
    }

    void release(const void* recorder)
    {
        std::lock_guard lock(m_mutex);
        m_recorders.erase(recorder);
    }

private:
    std::mutex m_mutex;
    std::set<const void*> m_recorders; // guarded by m_mutex
};

StopsUnderWay& stops_under_way()
{
    static auto* stops = new StopsUnderWay; // never destroyed: stop threads may run during exit
    return *stops;
}

void start_thread(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error& error) {
        pellix_core::log::error(log_target, "failed to spawn thread", {{"err", error.what()}});
        std::abort();
    }
}

bool active(RecorderState state) { return state == RecorderState::Recording || state == RecorderState::Paused; }

} // namespace

void toggle_recording(AppHandle& app, CaptureBarWindows& windows)
{
    const RecorderState state = app.recorder->status().state;
    if (active(state)) {
        spawn_stop_recording(app);
        return;
    }
    if (state == RecorderState::Finishing)
        return;
    if (windows.has_window(capture_bar_label)) {
        windows.close_window(std::string(capture_bar_label));
        return;
    }
    if (auto shown = windows.show_capture_bar(std::nullopt); !shown)
        app.events.publish(pellix_core::events::app_event::RecordingFailed{shown.error().display()});
}

void spawn_stop_recording(AppHandle& app)
{
    const void* recorder = app.recorder.get();
    if (!stops_under_way().claim(recorder))
        return;
    start_thread([&app, recorder] {
        finish_recording(app);
        stops_under_way().release(recorder);
    });
}

void quit_after_saving(AppHandle& app, std::function<void()> on_saving, std::function<void()> exit)
{
    start_thread([&app, on_saving = std::move(on_saving), exit = std::move(exit)] {
        RecorderState state = app.recorder->status().state;
        if (state != RecorderState::Idle)
            on_saving();
        if (active(state))
            spawn_stop_recording(app);
        // The stop thread, ours or one already under way, brings the recorder back to idle
        // whatever the save's outcome; a failed save leaves its bundle for the next start.
        while (state != RecorderState::Idle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            state = app.recorder->status().state;
        }
        exit();
    });
}

} // namespace pellix_desktop_lib::flow
