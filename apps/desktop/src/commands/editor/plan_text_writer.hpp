#pragma once

// The preview plan's reply written while the plan is made. Making the plan is one long pass of
// springs that cannot be split; its text (16 MB for half an hour) used to be written after it,
// adding half as much again. A thread of its own writes the frames as the planning thread hands
// them on, so on a second core the text is done a moment after the plan. The text is the one
// preview_plan_text writes.
//
//   PlanTextWriter writer;
//   auto plan = renderer.frame_samples(id, project, writer.frames_made());
//   if (plan) text = writer.finish(*plan);        // else the writer is dropped, and stops
//
// The thread starts with the first block handed on. Without one (a plan handed on whole at once,
// or the system refuses a thread) the frames are written in finish().

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "pellix_core/domain/editor_view.hpp"
#include "pellix_core/json/error.hpp"
#include "pellix_render/motion/frame_samples.hpp"

namespace pellix_desktop_lib::commands::editor {

class PlanTextWriter {
public:
    PlanTextWriter();
    ~PlanTextWriter();
    PlanTextWriter(const PlanTextWriter&) = delete;
    PlanTextWriter& operator=(const PlanTextWriter&) = delete;

    // What the planning thread calls; valid while the writer lives.
    [[nodiscard]] pellix_render::motion::FramesMade frames_made();

    // The whole text of `plan`, whose frames are those handed on. Called once, on the thread
    // that planned. A plan handed on otherwise (none of it, say) is written here from the start.
    [[nodiscard]] pellix_core::json::JsonResult<std::string> finish(const pellix_core::domain::editor::PreviewPlan& plan);

    // Whether finish() gave the text written as the frames were handed on (for the tests).
    [[nodiscard]] bool wrote_alongside() const { return m_alongside; }

private:
    class Text;

    // On the planning thread.
    void start();
    void write_from_thread();
    void write_frames();
    void stop();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::span<const pellix_core::domain::editor::FrameSample> m_made;
    std::size_t m_all = 0;
    bool m_done = false;
    bool m_abandoned = false;
    // Written on the writer's thread, read once it has ended.
    std::unique_ptr<Text> m_text;
    std::exception_ptr m_failure;
    bool m_alongside = false;
    bool m_started = false;
    std::optional<std::jthread> m_thread;
};

} // namespace pellix_desktop_lib::commands::editor
