/*
 * Connects to the PulseAudio server over a private main loop that the calling thread turns itself,
 * waits for the connection to settle, then asks for the server info to learn whether a default
 * source is named. Both waits share one deadline, so a slow connection leaves less time for the
 * answer. A failure the context reports as denied access becomes Refused; a timeout or another
 * failure becomes Unreachable.
 */
#include "platform/pulse/server_probe.hpp"

#include <memory>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

namespace pellix_bridge::platform::pulse {
namespace {

using Clock = std::chrono::steady_clock;

struct FreeMainloop {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
// The reference is dropped last, because disconnecting needs the context still alive.
struct ReleaseContext {
    void operator()(pa_context* context) const
    {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

// Runs the loop until `done` holds or the deadline passes; false on the deadline or a loop failure.
template <class Done>
bool iterate_until(pa_mainloop* loop, Clock::time_point deadline, Done done)
{
    // The condition is tested before the clock, so a result that is already there counts even when
    // the deadline has passed.
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        // The remaining time caps how long the poll may sleep; dispatch then runs the callbacks
        // that change what `done` looks at.
        if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0
            || pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

bool settled(pa_context_state_t state)
{
    // The "good" states include the ones passed through while connecting, so READY has to be
    // tested for by itself.
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

struct DefaultSource {
    bool answered = false;
    bool named = false;
};

void on_server_info(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* source = static_cast<DefaultSource*>(userdata);
    source->answered = true;
    // A null info still counts as an answer and ends the wait, with no source named.
    source->named = info != nullptr && info->default_source_name != nullptr && info->default_source_name[0] != '\0';
}

ServerAnswer answer_of_failure(pa_context* context)
{
    return pa_context_errno(context) == PA_ERR_ACCESS ? ServerAnswer::Refused : ServerAnswer::Unreachable;
}

} // namespace

ServerAnswer probe_audio_server(std::chrono::milliseconds bound)
{
    const Clock::time_point deadline = Clock::now() + bound;
    std::unique_ptr<pa_mainloop, FreeMainloop> loop(pa_mainloop_new());
    if (!loop)
        return ServerAnswer::Unreachable;
    // Declared after the loop, so it is destroyed first, while the loop it is attached to still
    // exists.
    std::unique_ptr<pa_context, ReleaseContext> context(pa_context_new(pa_mainloop_get_api(loop.get()), "Pellix"));
    if (!context)
        return ServerAnswer::Unreachable;
    // Without NOAUTOSPAWN a missing server would be started for us, and the probe would answer for
    // a server the user never ran.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return answer_of_failure(context.get());

    pa_context* raw = context.get();
    if (!iterate_until(loop.get(), deadline, [raw] { return settled(pa_context_get_state(raw)); }))
        return ServerAnswer::Unreachable;
    if (pa_context_get_state(raw) != PA_CONTEXT_READY)
        return answer_of_failure(raw);

    DefaultSource source;
    std::unique_ptr<pa_operation, decltype(&pa_operation_unref)> operation(
        pa_context_get_server_info(raw, on_server_info, &source), pa_operation_unref);
    if (!operation)
        return answer_of_failure(raw);
    // The loop must not dispatch into `source` after it is gone: a late answer is cancelled below.
    bool answered = iterate_until(loop.get(), deadline, [&source, raw] {
        return source.answered || !PA_CONTEXT_IS_GOOD(pa_context_get_state(raw));
    });
    // `answered` only says that the wait ended before the deadline, which a lost connection also
    // causes; `source.answered` tells whether the callback ran.
    if (!source.answered) {
        pa_operation_cancel(operation.get());
        return answered ? answer_of_failure(raw) : ServerAnswer::Unreachable;
    }
    return source.named ? ServerAnswer::HasDefaultSource : ServerAnswer::NoDefaultSource;
}

} // namespace pellix_bridge::platform::pulse
