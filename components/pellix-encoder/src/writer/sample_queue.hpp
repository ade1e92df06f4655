#pragma once

// The hand-off between the capture thread and a writer's encoder thread: a bounded queue of owned
// samples with a pool of buffers per track. The capture side never waits; when a track already
// has its full share of samples waiting or being encoded, acquire gives nothing and the caller
// counts a drop.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "writer/owned_sample.hpp"

namespace pellix_encoder::writer {

class SampleQueue {
public:
    // How many samples of each track (indexed by TrackKind) may be waiting or in the encoder.
    explicit SampleQueue(std::array<std::size_t, 3> depths);

    // Fills the track's pool up to its depth with buffers already holding pictures of `width` ×
    // `height` in any format, their memory touched. Making them lazily cost the capture thread a
    // page fault for every 4 KiB of each new buffer, 50 ms a 1080p picture on a virtual machine,
    // while it held the frames behind.
    void prepare_pictures(pellix_core::domain::TrackKind kind, int width, int height);

    // Capture side. A buffer to fill, or null when the track's share is taken.
    std::unique_ptr<OwnedSample> acquire(pellix_core::domain::TrackKind kind);
    void push(std::unique_ptr<OwnedSample> sample);
    // Returns a buffer that was acquired but not pushed, or one the encoder is done with.
    void recycle(std::unique_ptr<OwnedSample> sample);

    // Asks the encoder thread to write what is queued, times at or after `end_ns` excluded, and
    // then to end the movie.
    void finish(std::int64_t end_ns);
    // Asks the encoder thread to leave at once, whatever is queued.
    void stop();

    struct Next {
        enum class What { Sample, Finish, Stop };
        What what = What::Stop;
        std::unique_ptr<OwnedSample> sample; // with Sample
        std::optional<std::int64_t> end_ns; // set once finishing was asked for
    };
    // Encoder side: waits for the next thing to do.
    Next pop();

private:
    static std::size_t index(pellix_core::domain::TrackKind kind);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<std::size_t, 3> m_depths;
    std::array<std::size_t, 3> m_in_use{}; // guarded by m_mutex, as is everything below
    std::array<std::vector<std::unique_ptr<OwnedSample>>, 3> m_free;
    std::deque<std::unique_ptr<OwnedSample>> m_waiting;
    std::optional<std::int64_t> m_end_ns;
    bool m_stopping = false;
};

} // namespace pellix_encoder::writer
