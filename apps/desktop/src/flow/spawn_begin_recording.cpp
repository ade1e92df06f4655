/*
 * Moves a recording's start onto its own detached thread; the result returned tells only whether
 * that thread started.
 */
#include "flow/spawn_begin_recording.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <pthread.h>

#include "flow/recording_flow.hpp"

namespace pellix_desktop_lib::flow {

pellix_core::Result<void> spawn_begin_recording(AppHandle& app, pellix_core::domain::capture::RecordingRequest request)
{
    try {
        // The request is moved into the closure because the caller's parameter is gone once this
        // function returns; `app` is only referenced.
        std::thread([&app, request = std::move(request)] {
            ::pthread_setname_np(::pthread_self(), "pellix-begin");
            begin_recording(app, request);
        }).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(pellix_core::CoreError::platform(fmt::format("could not start the recording thread: {}", error.what())));
    }
    return {};
}

} // namespace pellix_desktop_lib::flow
