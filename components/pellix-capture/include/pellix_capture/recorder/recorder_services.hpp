#pragma once

// What the recorder needs from outside its own state, each behind a small interface so that the
// state machine runs in tests without an X server, FFmpeg or the system clocks; one real
// implementation of each is here too.
//
// Threads: the recorder calls these from whichever thread runs status, pause, resume or a stop,
// several at once; implementations must be safe for that.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"
#include "pellix_core/time/utc_time.hpp"

namespace pellix_storage::library {
class Library;
}

namespace pellix_capture::recorder {

class RecorderClock {
public:
    virtual ~RecorderClock();

    // The host clock of the capture samples, in nanoseconds: pause edges and the stop time.
    virtual std::int64_t host_ns() = 0;
    // The clock of the recorder's own status (elapsed time), never set back.
    virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
    // The wall clock: a saved recording's creation time.
    virtual pellix_core::time::UtcTime utc_now() = 0;
};

// Where a saved recording is announced: the library.
class RecordingCatalog {
public:
    virtual ~RecordingCatalog();

    [[nodiscard]] virtual pellix_core::Result<void> insert(const pellix_core::domain::recording::RecordingMeta& meta) = 0;
};

class ThumbnailMaker {
public:
    virtual ~ThumbnailMaker();

    // Writes the still picture of `movie` to `output`.
    [[nodiscard]] virtual pellix_core::Result<void> write(
        const std::filesystem::path& movie, const std::filesystem::path& output) = 0;
};

// The system's clocks: CLOCK_MONOTONIC (the samples' clock) and the real-time clock.
class SystemClock final : public RecorderClock {
public:
    std::int64_t host_ns() override;
    std::chrono::steady_clock::time_point monotonic_now() override;
    pellix_core::time::UtcTime utc_now() override;
};

// The library database; the library serialises its callers itself.
class LibraryCatalog final : public RecordingCatalog {
public:
    explicit LibraryCatalog(std::shared_ptr<pellix_storage::library::Library> library);

    pellix_core::Result<void> insert(const pellix_core::domain::recording::RecordingMeta& meta) override;

private:
    std::shared_ptr<pellix_storage::library::Library> m_library;
};

// The encoder's thumbnail of the frame at one second.
class MovieThumbnails final : public ThumbnailMaker {
public:
    pellix_core::Result<void> write(const std::filesystem::path& movie, const std::filesystem::path& output) override;
};

} // namespace pellix_capture::recorder
