#pragma once

// A real sample pipeline whose session began at a chosen host time, for the recording clock that
// stamps telemetry; its writer only records what it was given.

#include <cstdint>
#include <memory>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_core/media/sample.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pipeline/recording_writer.hpp"

namespace pellix_capture::telemetry::testing {

inline constexpr std::int64_t ns_per_ms = 1'000'000;

inline std::shared_ptr<pipeline::CapturePipeline> pipeline_without_session()
{
    return std::make_shared<pipeline::CapturePipeline>(
        std::make_unique<pipeline::testing::RecordingWriter>(std::make_shared<pipeline::testing::WriterLog>()),
        nullptr);
}

// The session starts with the one screen sample at `session_start_ns`.
inline std::shared_ptr<pipeline::CapturePipeline> pipeline_started_at(std::int64_t session_start_ns)
{
    auto pipeline = pipeline_without_session();
    pipeline->handle_sample(pellix_core::domain::TrackKind::Screen,
        pellix_core::media::video_sample(pellix_core::time::time_of_ns(session_start_ns), {}));
    return pipeline;
}

// The recording clock now; the session must have started and nothing be paused.
inline std::uint32_t clock_now(const pipeline::CapturePipeline& pipeline)
{
    return pipeline.clock_ms(pellix_core::time::host_time_ns()).value();
}

} // namespace pellix_capture::telemetry::testing
