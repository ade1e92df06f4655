#pragma once

// Stand-ins for what the recorder drives, each keeping what it was asked in one shared journal so
// that a test can check the order of the steps across them: a clock moved by hand, a movie writer
// that writes a small file and can be told to fail, a running capture around a real pipeline, and
// a thumbnail maker.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PellixBridge.h"
#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_capture/recorder/recorder_services.hpp"
#include "pellix_capture/recorder/running_capture.hpp"
#include "pellix_core/media/sample.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_encoder/writer/sample_writer.hpp"

namespace pellix_capture::recorder::testing {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_encoder::writer::WrittenTracks;

inline constexpr std::int64_t ns_per_ms = 1'000'000;
inline constexpr std::int64_t ns_per_s = 1'000'000'000;

// Steps in the order they happened, from any thread.
class Journal {
public:
    void add(std::string step)
    {
        std::lock_guard guard(m_mutex);
        m_steps.push_back(std::move(step));
    }
    std::vector<std::string> steps() const
    {
        std::lock_guard guard(m_mutex);
        return m_steps;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_steps;
};

// One reading for both of the recorder's clocks, moved only by the test.
class ManualClock final : public RecorderClock {
public:
    explicit ManualClock(std::int64_t now_ns)
        : m_now_ns(now_ns)
    {
    }

    void set(std::int64_t now_ns) { m_now_ns = now_ns; }
    void advance_ms(std::int64_t milliseconds) { m_now_ns += milliseconds * ns_per_ms; }
    std::int64_t now() const { return m_now_ns; }

    std::int64_t host_ns() override { return m_now_ns; }
    std::chrono::steady_clock::time_point monotonic_now() override
    {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(m_now_ns.load()));
    }
    pellix_core::time::UtcTime utc_now() override { return pellix_core::time::UtcTime::from_unix(1'741'089'600, 0); }

private:
    std::atomic<std::int64_t> m_now_ns;
};

// A movie writer named `name` ("screen", "camera") in the journal. Its start writes a few bytes to
// `file`, as the real writer creates its movie; its finish gives `finished`.
class FakeWriter final : public pellix_encoder::writer::SampleWriter {
public:
    FakeWriter(std::string name, std::filesystem::path file, std::shared_ptr<Journal> journal, Result<WrittenTracks> finished)
        : m_name(std::move(name))
        , m_file(std::move(file))
        , m_journal(std::move(journal))
        , m_finished(std::move(finished))
    {
    }

    // The real writer deletes its file when nothing reached it.
    void delete_file_on_finish() { m_delete_on_finish = true; }
    void fail_start(CoreError error) { m_start_error = std::move(error); }

    Result<void> start(std::int64_t start_ns) override
    {
        m_journal->add(m_name + " start " + std::to_string(start_ns));
        if (m_start_error)
            return std::unexpected(*m_start_error);
        std::ofstream(m_file, std::ios::binary) << "movie";
        return {};
    }
    void append(pellix_core::domain::TrackKind, const pellix_sample&, std::int64_t) override {}
    Result<WrittenTracks> finish(std::int64_t end_ns) override
    {
        m_journal->add(m_name + " finish " + std::to_string(end_ns));
        if (m_delete_on_finish)
            std::filesystem::remove(m_file);
        return m_finished;
    }

private:
    std::string m_name;
    std::filesystem::path m_file;
    std::shared_ptr<Journal> m_journal;
    Result<WrittenTracks> m_finished;
    bool m_delete_on_finish = false;
    std::optional<CoreError> m_start_error;
};

// Lets a test hold a stop inside the stream's stop until it opens the gate.
class Gate {
public:
    void open()
    {
        std::lock_guard guard(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void wait_until_open()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    void mark_reached()
    {
        std::lock_guard guard(m_mutex);
        m_reached = true;
        m_changed.notify_all();
    }
    void wait_until_reached()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reached; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_reached = false;
};

struct CaptureBehaviour {
    bool cursor = false;
    bool keys = false;
    std::optional<CoreError> stream_error{};
    // When set, the stream's stop waits for it to open.
    std::shared_ptr<Gate> stream_gate{};
};

class FakeCapture final : public RunningCapture {
public:
    FakeCapture(std::shared_ptr<pipeline::CapturePipeline> pipeline, std::shared_ptr<Journal> journal,
        CaptureBehaviour behaviour)
        : m_pipeline(std::move(pipeline))
        , m_journal(std::move(journal))
        , m_behaviour(std::move(behaviour))
    {
    }
    ~FakeCapture() override { m_journal->add("capture released"); }

    pipeline::CapturePipeline& pipeline() override { return *m_pipeline; }
    bool stop_cursor() override
    {
        m_journal->add("cursor stopped");
        return m_behaviour.cursor;
    }
    bool stop_keys() override
    {
        m_journal->add("keys stopped");
        return m_behaviour.keys;
    }
    Result<void> stop_stream() override
    {
        if (m_behaviour.stream_gate) {
            m_behaviour.stream_gate->mark_reached();
            m_behaviour.stream_gate->wait_until_open();
        }
        m_journal->add("stream stopped");
        if (m_behaviour.stream_error)
            return std::unexpected(*m_behaviour.stream_error);
        return {};
    }
    void stop_devices() override { m_journal->add("devices stopped"); }

private:
    std::shared_ptr<pipeline::CapturePipeline> m_pipeline;
    std::shared_ptr<Journal> m_journal;
    CaptureBehaviour m_behaviour;
};

// Writes a small picture file, or fails with `error`.
class FakeThumbnails final : public ThumbnailMaker {
public:
    explicit FakeThumbnails(std::shared_ptr<Journal> journal)
        : m_journal(std::move(journal))
    {
    }
    void fail_with(CoreError error) { m_error = std::move(error); }

    Result<void> write(const std::filesystem::path& movie, const std::filesystem::path& output) override
    {
        m_journal->add("thumbnail of " + movie.filename().string());
        if (m_error)
            return std::unexpected(*m_error);
        std::ofstream(output, std::ios::binary) << "jpeg";
        return {};
    }

private:
    std::shared_ptr<Journal> m_journal;
    std::optional<CoreError> m_error;
};

// A screen sample at host time `ns`, as a capture source hands it over.
inline pellix_sample sample_at(std::int64_t ns)
{
    return pellix_core::media::video_sample(pellix_core::time::time_of_ns(ns), {});
}

} // namespace pellix_capture::recorder::testing
