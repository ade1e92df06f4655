#include "pellix_integrations/service/call_monitor.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

#include <pthread.h>
#include <unistd.h>

#include "pellix_core/json/utf8.hpp"
#include "pellix_core/log/log.hpp"
#include "service/process_tree.hpp"

namespace pellix_integrations::service {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
namespace app_event = pellix_core::events::app_event;

constexpr std::string_view log_target = "pellix_integrations::service";
// Names and identifiers come from other programs and end up in the interface and in titles.
constexpr std::size_t longest_text = 128;

bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Well-formed UTF-8 without control characters, at most `longest_text` characters.
std::string clean_text(std::string_view text)
{
    const std::string repaired = pellix_core::json::repair_utf8(text);
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < repaired.size();) {
        const auto lead = static_cast<unsigned char>(repaired[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The C1 controls are the only two-byte sequences from C2 80 to C2 9F.
        const char32_t c = length == 1    ? lead
            : length == 2 && lead == 0xC2 ? static_cast<unsigned char>(repaired[i + 1])
                                          : 0xA0;
        if (!is_control(c)) {
            if (characters == longest_text)
                break;
            out.append(repaired, i, length);
            ++characters;
        }
        i += length;
    }
    return out;
}

bool may_be_a_call(const std::string& bundle_id, const AudioProcess& process, pid_t own_pid)
{
    if (!process.running_input || bundle_id.empty() || is_system_service(bundle_id))
        return false;
    // Our own web views record through processes we started; none of that is another app's call.
    return !process.process_id || !descends_from(*process.process_id, own_pid, system_proc_root);
}

// Bundle identifier → name of the applications recording now; the first stream's name is kept.
std::map<std::string, std::string> observed_apps(const std::vector<AudioProcess>& processes)
{
    const pid_t own_pid = getpid();
    std::map<std::string, std::string> observed;
    for (const AudioProcess& process : processes) {
        std::string bundle_id = clean_text(process.bundle_id);
        if (may_be_a_call(bundle_id, process, own_pid))
            observed.emplace(std::move(bundle_id), clean_text(process.name));
    }
    return observed;
}

std::uint32_t threshold(const std::string& bundle_id, const TrackedApp& app)
{
    if (app.in_call)
        return call_end_polls;
    return is_call_app(bundle_id) ? call_app_start_polls : other_app_start_polls;
}

pellix_core::events::AppEvent app_event_of(const CallEvent& event)
{
    if (const auto* started = std::get_if<CallStarted>(&event))
        return app_event::CallDetected{started->app.name, started->app.bundle_id};
    const CallApp& app = std::get<CallEnded>(event).app;
    return app_event::CallEnded{app.name, app.bundle_id};
}

} // namespace

std::vector<CallApp> CallMonitor::active_calls() const
{
    std::vector<CallApp> calls;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [bundle_id, app] : m_apps) {
            if (app.in_call)
                calls.push_back(CallApp{app.name, bundle_id});
        }
    }
    std::ranges::sort(calls, {}, &CallApp::name);
    return calls;
}

std::vector<CallEvent> CallMonitor::observe(const std::map<std::string, std::string>& observed)
{
    std::vector<std::pair<std::string, CallEvent>> noted;
    std::lock_guard lock(m_mutex);
    // The step works on a copy that replaces the table only once it is complete.
    std::map<std::string, TrackedApp> apps = m_apps;
    for (const auto& [bundle_id, name] : observed)
        apps.try_emplace(bundle_id, TrackedApp{name, 0, false});
    for (auto it = apps.begin(); it != apps.end();) {
        const std::string& bundle_id = it->first;
        TrackedApp& app = it->second;
        const bool seen = observed.contains(bundle_id);
        app.streak = seen == app.in_call ? 0 : app.streak + 1;
        if (app.streak >= threshold(bundle_id, app)) {
            app.in_call = seen;
            app.streak = 0;
            CallApp call{app.name, bundle_id};
            CallEvent event = seen ? CallEvent(CallStarted{std::move(call)}) : CallEvent(CallEnded{std::move(call)});
            std::string text = text_form(event);
            noted.emplace_back(std::move(text), std::move(event));
        }
        if (!app.in_call && app.streak == 0 && !seen)
            it = apps.erase(it);
        else
            ++it;
    }
    std::ranges::sort(noted, {}, &std::pair<std::string, CallEvent>::first);
    std::vector<CallEvent> events;
    events.reserve(noted.size());
    for (auto& [text, event] : noted)
        events.push_back(std::move(event));
    m_apps.swap(apps);
    return events;
}

CallPoller::CallPoller(
    std::shared_ptr<CallMonitor> monitor, CallProcessSource& source, pellix_core::events::EventSender events)
    : m_monitor(std::move(monitor))
    , m_source(source)
    , m_events(std::move(events))
{
}

void CallPoller::poll()
{
    // A poll that throws (memory) changes nothing and the next one tries again: the detector must
    // not die quietly for the rest of the process.
    try {
        Result<std::vector<AudioProcess>> processes = m_source.audio_processes();
        if (!processes) {
            report_failure(processes.error());
            return;
        }
        for (const CallEvent& event : m_monitor->observe(observed_apps(*processes))) {
            const bool started = std::holds_alternative<CallStarted>(event);
            const CallApp& app = started ? std::get<CallStarted>(event).app : std::get<CallEnded>(event).app;
            pellix_core::log::info(log_target, started ? "call detected" : "call ended", {{"app", text_form(app)}});
            m_events.publish(app_event_of(event));
        }
    } catch (const std::exception& error) {
        pellix_core::log::error(log_target, "call detection poll failed", {{"err", error.what()}});
    }
}

void CallPoller::report_failure(const CoreError& error)
{
    // Once per run of the detector: an audio server that stays away is not worth a line a second,
    // and one that comes and goes is not worth one each time.
    if (m_warned)
        return;
    m_warned = true;
    pellix_core::log::warn(log_target, "call detection unavailable", {{"err", error.display()}});
}

CallDetector::CallDetector(std::shared_ptr<CallMonitor> monitor, std::unique_ptr<CallProcessSource> source,
    pellix_core::events::EventSender events, Options options)
    : m_options(options)
    , m_source(std::move(source))
    , m_poller(std::move(monitor), *m_source, std::move(events))
{
}

Result<std::unique_ptr<CallDetector>> CallDetector::start(std::shared_ptr<CallMonitor> monitor,
    std::unique_ptr<CallProcessSource> source, pellix_core::events::EventSender events, Options options)
{
    std::unique_ptr<CallDetector> detector(
        new CallDetector(std::move(monitor), std::move(source), std::move(events), options));
    detector->m_source->set_wake([raw = detector.get()] {
        {
            std::lock_guard lock(raw->m_wake_mutex);
            raw->m_new_recorder = true;
        }
        raw->m_wake.notify_one();
    });
    try {
        detector->m_thread = std::thread([raw = detector.get()] { raw->run(); });
    } catch (const std::system_error& error) {
        return std::unexpected(
            CoreError::platform(std::string("failed to start the call detector thread: ") + error.what()));
    }
    return detector;
}

CallDetector::~CallDetector()
{
    {
        std::lock_guard lock(m_wake_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    m_source->set_wake({});
}

void CallDetector::run()
{
    // Linux keeps 15 bytes of a thread's name: "pellix-call-detector" shows as "pellix-call-det".
    pthread_setname_np(pthread_self(), "pellix-call-det");
    bool last_was_early = false;
    for (;;) {
        m_poller.poll();
        std::unique_lock lock(m_wake_mutex);
        const auto next = std::chrono::steady_clock::now() + m_options.poll_interval;
        const bool may_wake_early = !last_was_early;
        // Signals and spurious wake-ups only continue the wait.
        m_wake.wait_until(lock, next, [&] { return m_stop || (may_wake_early && m_new_recorder); });
        if (m_stop)
            return;
        last_was_early = m_new_recorder && may_wake_early && std::chrono::steady_clock::now() < next;
        m_new_recorder = false;
    }
}

} // namespace pellix_integrations::service
