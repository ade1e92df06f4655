#pragma once

// A stand-in for the media module's audio, speech and translation functions, with what a test
// sets in one process-wide state: the movie's tracks, each track's reply and progress reports,
// the translation status of each target, and faults. It records every call. The service calls it
// from its worker thread while the test thread sets and reads it, so everything is under one mutex.

// The bridge client first; see there.
#include "pellix_transcribe/service/bridge_api.hpp"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>


namespace pellix_transcribe::service::testing {

struct FakeTrack {
    std::uint32_t channels = 1;
    double duration = 1;
    // The module's reply; none answers NULL.
    std::optional<std::string> reply = R"({"locale":"en-US","segments":[]})";
    // Reported to the progress callback, in order, before the reply.
    std::vector<double> fractions = {1.0};
};

// What a call does instead of answering, once; then the fault is gone.
enum class Fault { None, Throw, EndThread };

struct FakeTranscription {
    std::string path;
    std::uint32_t track = 0;
    std::string locale;
};

struct FakeBridge {
    std::mutex mutex;
    std::condition_variable changed;

    std::vector<FakeTrack> tracks = {FakeTrack{}};
    // Answered by the audio-track list instead of the tracks above.
    std::optional<std::string> tracks_reply;
    std::vector<FakeTranscription> transcriptions;
    // While set, transcriptions wait before answering.
    bool holding = false;
    int held = 0;
    int running = 0;
    int most_running = 0;
    Fault transcribe_fault = Fault::None;

    // Replies by target language; {"status":"installed"} for the others.
    std::map<std::string, std::optional<std::string>> status_replies;
    std::vector<std::string> status_requests;
    // The texts of every translate call, in call order; each is answered "<target>:<text>".
    std::vector<std::vector<std::string>> batches;
    // The call (from 0) answered with this reply instead.
    std::optional<std::pair<std::size_t, std::string>> batch_reply;
    Fault translate_fault = Fault::None;
};

FakeBridge& fake_bridge();
void reset_fake_bridge();
pellix_macos_bridge::ffi::BridgeApi fake_bridge_api();

// Transcriptions wait from now on until released.
void hold_transcriptions();
// Waits until `count` transcriptions are waiting; false after 10 s.
bool wait_for_held(int count);
void release_transcriptions();

} // namespace pellix_transcribe::service::testing
