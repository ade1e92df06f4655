#include "pellix_capture/targets/shareable_content.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "pellix_capture/targets/audio_apps.hpp"
#include "pellix_core/log/log.hpp"
#include "targets/x11_content.hpp"

namespace pellix_capture::targets {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::capture::AudioAppInfo;
using Clock = std::chrono::steady_clock;

constexpr std::string_view log_target = "pellix_capture::session";

// A piece of work on a thread of its own whose result is awaited for a bounded time. The worker
// holds the shared state with the waiter, so a waiter that stops waiting frees nothing the worker
// still uses; the worker detaches and ends whenever its work does (an X server that never answers
// keeps it blocked for as long as that server lives, without harm to anyone else).
template <class T>
class BoundedTask {
public:
    // Fails only when the system refuses another thread.
    static Result<BoundedTask> start(std::function<Result<T>()> work)
    {
        BoundedTask task;
        try {
            std::thread([state = task.m_state, work = std::move(work)] { state->finish(run(work)); }).detach();
        } catch (const std::system_error& error) {
            return std::unexpected(CoreError::platform(std::string("cannot start a thread: ") + error.what()));
        }
        return task;
    }

    // The result, or none when the work has not finished by `deadline`.
    std::optional<Result<T>> wait_until(Clock::time_point deadline)
    {
        std::unique_lock lock(m_state->mutex);
        m_state->done.wait_until(lock, deadline, [&] { return m_state->value.has_value(); });
        return std::exchange(m_state->value, std::nullopt);
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        // Guarded by `mutex`.
        std::optional<Result<T>> value;

        void finish(Result<T> result)
        {
            const std::scoped_lock lock(mutex);
            value = std::move(result);
            done.notify_all();
        }
    };

    BoundedTask()
        : m_state(std::make_shared<State>())
    {
    }

    // Nothing may leave a thread's function by an exception; what the libraries throw (memory,
    // file-system names) ends the work with its message instead.
    static Result<T> run(const std::function<Result<T>()>& work)
    {
        try {
            return work();
        } catch (const std::exception& error) {
            return std::unexpected(CoreError::platform(error.what()));
        }
    }

    std::shared_ptr<State> m_state;
};

std::string display_name()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr ? display : "";
}

// `display` is DISPLAY as the caller read it, for the message; the connection reads it again.
Result<ShareableContent> read_desktop(DesktopWindows desktop_windows, const std::string& display)
{
    auto connection = pellix_platform::x11::Connection::open();
    // A display that cannot be reached shows nothing that could be recorded, as a refusal would.
    if (!connection)
        return std::unexpected(CoreError::permission_denied("cannot connect to the X display " + display));
    const auto entries = pellix_platform::identity::DesktopEntries::installed();
    auto content = read_x11_content(*connection, desktop_windows, entries);
    if (!content)
        return std::unexpected(CoreError::platform(content.error().display()));
    return std::move(*content);
}

// Applications that play audio join those that own windows; one that does both is listed once,
// as the owner of its windows.
void add_audio_apps(ShareableContent& content, const std::vector<AudioAppInfo>& apps)
{
    for (const auto& app : apps) {
        if (std::ranges::find(content.applications, app.bundle_id, &ContentApplication::bundle_id) !=
            content.applications.end())
            continue;
        content.applications.push_back(ContentApplication{std::nullopt, app.bundle_id, app.name});
    }
}

Result<std::vector<AudioAppInfo>> audio_apps(
    Result<BoundedTask<std::vector<AudioAppInfo>>>& task, Clock::time_point deadline)
{
    if (!task)
        return std::unexpected(task.error());
    auto apps = task->wait_until(deadline);
    if (!apps)
        return std::unexpected(CoreError::platform("the audio server did not answer in time"));
    return std::move(*apps);
}

} // namespace

Result<ShareableContent> list_shareable_content(DesktopWindows desktop_windows, std::chrono::milliseconds bound)
{
    const std::string display = display_name();
    if (display.empty())
        return std::unexpected(CoreError::permission_denied("screen recording is not allowed"));
    const auto deadline = Clock::now() + bound;
    // Both servers are asked at once, so that a slow audio server costs no time of the screens'.
    auto desktop = PELLIX_TRY(BoundedTask<ShareableContent>::start(
        [desktop_windows, display] { return read_desktop(desktop_windows, display); }));
    auto audio = BoundedTask<std::vector<AudioAppInfo>>::start([] { return apps_with_audio(); });

    auto content = desktop.wait_until(deadline);
    if (!content)
        return std::unexpected(CoreError::platform("timed out listing screens"));
    if (!*content)
        return std::move(*content);
    // Audio applications are an addition: without the audio server the screens are still listed.
    const auto apps = audio_apps(audio, deadline);
    if (!apps)
        pellix_core::log::warn(log_target, "audio applications not listed", {{"err", apps.error().display()}});
    else
        add_audio_apps(**content, *apps);
    return std::move(*content);
}

Result<ContentDisplay> find_display(const ShareableContent& content, std::uint32_t id)
{
    const auto found = std::ranges::find(content.displays, id, &ContentDisplay::id);
    if (found == content.displays.end())
        return std::unexpected(CoreError::not_found("display " + std::to_string(id)));
    return *found;
}

Result<ContentWindow> find_window(const ShareableContent& content, std::uint32_t id)
{
    const auto found = std::ranges::find(content.windows, id, &ContentWindow::id);
    if (found == content.windows.end())
        return std::unexpected(CoreError::not_found("window " + std::to_string(id) + " (was it closed?)"));
    return *found;
}

} // namespace pellix_capture::targets
