#pragma once

// The audio of a recording, from the audio server: system audio (everything the default output
// plays, or one application's audio alone) and the microphone (the default input). Samples are
// interleaved 48 kHz 32-bit float, stereo for system audio and mono for the microphone, timed on
// the host clock: each track's times only go forward.
//
// Threads: samples and the stop notice arrive on the stream's own thread, one at a time, while
// nothing of ours is locked, but while the audio server library's loop lock is held. Hence:
// - the callbacks must not throw, and must not call stop() or destroy the stream;
// - stop() and the destructor wait for a callback that is running, so the thread that calls them
//   must not hold a lock that the callbacks take (the pipeline lock): that would never end.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "PellixBridge.h"
#include "pellix_core/domain/track_kind.hpp"
#include "pellix_core/result.hpp"

namespace pellix_capture::stream {

using pellix_core::domain::TrackKind;

inline constexpr int audio_rate = 48000;

// What the default output plays, from all applications.
struct AllApps {};
// What the streams of one application play, mixed, by its bundle identifier. The application's
// streams are those it plays when capture starts: streams it opens later are not recorded.
struct OneApp {
    std::string bundle_id;
};
using SystemAudioSource = std::variant<AllApps, OneApp>;

struct AudioSources {
    // The SystemAudio track; none records no system audio.
    std::optional<SystemAudioSource> system_audio;
    // The Microphone track.
    bool microphone = false;
};

// `sample` and its data are valid during the call only.
using AudioSampleFn = std::function<void(TrackKind kind, const pellix_sample& sample)>;
// Told once why the stream ended by itself (the audio server went away, a device was removed);
// no sample follows it.
using AudioStopFn = std::function<void(std::string reason)>;

class AudioStream {
public:
    // Waits at most 10 seconds for the server and every stream, and then a few seconds more for
    // the output's monitor and the input to hand over their first sound: the server can take
    // two seconds for that, and a recording started before would lack its first seconds. No
    // sample arrives before it returns, nor any sound from before it returns; after a failed
    // start none arrives at all. Fails with not found "{} is not running" (the bundle
    // identifier) when the application plays nothing, and with not found when the server has no
    // default output or input to record. One application's stream that ends (the application
    // closed it) leaves the others recording; it does not end the stream.
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<AudioStream>> start(
        const AudioSources& sources, AudioSampleFn on_sample, AudioStopFn on_stop = {});

    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // First waits, for a second and a half at most, for the sound heard up to the call: the
    // server hands it over late (up to about 0.7 s on the test server). Returns once no callback
    // runs any more, and none will; stopping again does nothing. Refused from a callback of the
    // stream.
    [[nodiscard]] pellix_core::Result<void> stop();

    struct Impl;

private:
    explicit AudioStream(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

} // namespace pellix_capture::stream
