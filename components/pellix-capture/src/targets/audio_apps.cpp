/*
 * Lists the applications that have a stream in the audio server, each bundle id once, in the order
 * first met.
 */
#include "pellix_capture/targets/audio_apps.hpp"

#include <algorithm>
#include <chrono>
#include <unistd.h>

#include "pellix_platform/pulse/connection.hpp"
#include "pellix_platform/pulse/stream_list.hpp"
#include "stream/sink_input_identity.hpp"

namespace pellix_capture::targets {

using pellix_core::domain::capture::AudioAppInfo;

pellix_core::Result<std::vector<AudioAppInfo>> apps_with_audio()
{
    using namespace std::chrono_literals;
    // Set before connecting, so time spent there comes off the listing: 3 s to connect leaves 7 s.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const auto connection = PELLIX_TRY(pellix_platform::pulse::Connection::connect("Pellix", 10s));
    const auto inputs = PELLIX_TRY(pellix_platform::pulse::sink_inputs(*connection, deadline));
    const auto entries = pellix_platform::identity::DesktopEntries::installed();
    const pid_t own = getpid();
    std::vector<AudioAppInfo> apps;
    for (const pellix_platform::pulse::SinkInput& input : inputs) {
        // A stream without a process id compares unequal and stays in.
        if (input.owner.process_id == own)
            continue;
        const auto identity = stream::listed_identity(input, entries);
        // Streams without an identity are dropped; for a repeated bundle id, the first name wins.
        if (!identity || std::ranges::find(apps, identity->bundle_id, &AudioAppInfo::bundle_id) != apps.end())
            continue;
        apps.push_back(AudioAppInfo{identity->bundle_id, identity->name});
    }
    return apps;
}

} // namespace pellix_capture::targets
