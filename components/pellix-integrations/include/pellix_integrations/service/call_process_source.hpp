#pragma once

// Where the call monitor learns which applications record sound: the audio server, or a list a
// test makes up.
//
// Threads: the monitor's thread calls `audio_processes` and `set_wake`; the wake callback may run
// on any thread of the source's, until the source is destroyed.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "pellix_core/result.hpp"

namespace pellix_integrations::service {

// One recording stream, seen in one poll.
struct AudioProcess {
    // The application behind the stream (the one responsible for the recording process), in the
    // identifiers call apps are known by.
    std::string bundle_id;
    std::string name;
    // The recording process, when the audio server knows it.
    std::optional<pid_t> process_id;
    // The stream records a microphone now: it is not paused, and records neither what a sink
    // plays (a monitor) nor levels only (a meter).
    bool running_input = false;

    friend bool operator==(const AudioProcess&, const AudioProcess&) = default;
};

class CallProcessSource {
public:
    virtual ~CallProcessSource() = default;

    // The recording streams now, in the server's order. Fails when the audio server cannot be
    // asked; the next call tries again.
    [[nodiscard]] virtual pellix_core::Result<std::vector<AudioProcess>> audio_processes() = 0;

    // `wake` is called when a new recording stream may have appeared, so that the next poll need
    // not wait for its turn. A source that cannot tell never calls it.
    virtual void set_wake(std::function<void()> wake) { (void)wake; }
};

// The audio server at the usual address (PULSE_SERVER, else libpulse's own), over one connection
// kept between polls and made again after a failure. Never fails to be made: an absent server is
// a failed listing.
std::unique_ptr<CallProcessSource> audio_server_call_source();

} // namespace pellix_integrations::service
