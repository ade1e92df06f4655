#pragma once

// A SampleWriter that keeps what the pipeline asked of it, and can be told to refuse its start.
// What it saw lives in a shared log, so that it can still be read after the pipeline released or
// handed out the writer.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "PellixBridge.h"
#include "pellix_encoder/writer/sample_writer.hpp"

namespace pellix_capture::pipeline::testing {

using pellix_core::domain::TrackKind;

struct Appended {
    TrackKind kind;
    pellix_time pts;
    std::int64_t offset_ns;

    friend bool operator==(const Appended& left, const Appended& right)
    {
        return left.kind == right.kind && left.pts.value == right.pts.value &&
            left.pts.timescale == right.pts.timescale && left.offset_ns == right.offset_ns;
    }
};

inline void PrintTo(const Appended& appended, std::ostream* out)
{
    *out << pellix_core::domain::to_string(appended.kind) << " at " << appended.pts.value << "/"
         << appended.pts.timescale << " less " << appended.offset_ns;
}

struct WriterLog {
    std::vector<std::int64_t> starts;
    std::vector<Appended> appended;
};

class RecordingWriter final : public pellix_encoder::writer::SampleWriter {
public:
    explicit RecordingWriter(std::shared_ptr<WriterLog> log, std::optional<pellix_core::CoreError> start_error = {})
        : m_log(std::move(log))
        , m_start_error(std::move(start_error))
    {
    }

    pellix_core::Result<void> start(std::int64_t start_ns) override
    {
        m_log->starts.push_back(start_ns);
        if (m_start_error)
            return std::unexpected(*m_start_error);
        return {};
    }

    void append(TrackKind kind, const pellix_sample& sample, std::int64_t offset_ns) override
    {
        m_log->appended.push_back({kind, sample.pts, offset_ns});
    }

    pellix_core::Result<pellix_encoder::writer::WrittenTracks> finish(std::int64_t) override
    {
        return pellix_encoder::writer::WrittenTracks{};
    }

private:
    std::shared_ptr<WriterLog> m_log;
    std::optional<pellix_core::CoreError> m_start_error;
};

} // namespace pellix_capture::pipeline::testing
