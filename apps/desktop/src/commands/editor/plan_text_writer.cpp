#include "commands/editor/plan_text_writer.hpp"

#include <exception>
#include <new>
#include <string_view>
#include <system_error>

#include "commands/editor/large_text.hpp"
#include "commands/editor/preview_plan_reply.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::commands::editor {
namespace {

using pellix_core::domain::editor::FrameSample;
using pellix_core::domain::editor::PreviewPlan;

} // namespace

// The text so far: the plan's members before its frames, then the frames written.
class PlanTextWriter::Text {
public:
    // `prefix` is the plan's text up to its frames' array; room is reserved for `all` frames.
    Text(std::string_view prefix, std::size_t all)
        : m_buffer(large_text(prefix.size() + 3 + all * preview_plan_frame_room))
        , m_output(m_buffer)
        , m_writer(m_output)
    {
        m_buffer.append(prefix);
        m_writer.begin_array();
    }

    void write(std::span<const FrameSample> made)
    {
        for (; m_written < made.size(); ++m_written)
            pellix_core::json::Codec<FrameSample>::write(m_writer, made[m_written]);
    }

    std::size_t written() const { return m_written; }

    pellix_core::json::JsonResult<std::string> finish() &&
    {
        m_writer.end_array();
        if (auto written = std::move(m_writer).finish_output(); !written)
            return std::unexpected(std::move(written).error());
        m_buffer.push_back('}');
        return std::move(m_buffer);
    }

private:
    std::string m_buffer;
    LargeTextOutput m_output;
    pellix_core::json::TextWriter m_writer;
    std::size_t m_written = 0;
};

namespace {

// The text of a plan without frames ends in its empty array and the plan's brace.
constexpr std::string_view empty_frames = "[]}";

std::string frames_prefix()
{
    auto frameless = pellix_core::json::to_text(PreviewPlan{.interval_ms = pellix_render::motion::frame_interval_ms, .frames = {}});
    if (!frameless || !frameless->ends_with(empty_frames))
        return {};
    frameless->resize(frameless->size() - empty_frames.size());
    return std::move(*frameless);
}

} // namespace

PlanTextWriter::PlanTextWriter() = default;

PlanTextWriter::~PlanTextWriter() { stop(); }

pellix_render::motion::FramesMade PlanTextWriter::frames_made()
{
    return [this](std::span<const FrameSample> made, std::size_t all) {
        // The thread starts with the first block: a plan whose frames could not even be reserved
        // has none, and a short one, handed on whole at once, is written whole in finish().
        if (!m_started && made.size() < all)
            start();
        {
            std::lock_guard lock(m_lock);
            m_made = made;
            m_all = all;
        }
        m_changed.notify_one();
    };
}

void PlanTextWriter::start()
{
    m_started = true;
    try {
        m_thread.emplace([this] { write_from_thread(); });
    } catch (const std::system_error&) {
        // finish() writes the whole text instead.
    } catch (const std::bad_alloc&) {
    }
}

void PlanTextWriter::write_from_thread()
{
    // The memory may run out here as anywhere: finish() hands it on to the planning thread.
    try {
        write_frames();
    } catch (const std::bad_alloc&) {
        m_failure = std::current_exception();
    }
}

void PlanTextWriter::write_frames()
{
    const std::string prefix = frames_prefix();
    if (prefix.empty())
        return;
    std::size_t written = 0;
    for (;;) {
        std::span<const FrameSample> made;
        std::size_t all = 0;
        bool done = false;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [&] { return m_done || m_made.size() > written; });
            if (m_abandoned)
                return;
            made = m_made;
            all = m_all;
            done = m_done;
        }
        if (!m_text)
            m_text = std::make_unique<Text>(prefix, all);
        m_text->write(made);
        written = made.size();
        if (done)
            return;
    }
}

void PlanTextWriter::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_done = true;
        m_abandoned = true;
    }
    m_changed.notify_one();
    m_thread.reset();
}

pellix_core::json::JsonResult<std::string> PlanTextWriter::finish(const PreviewPlan& plan)
{
    {
        std::lock_guard lock(m_lock);
        m_done = true;
    }
    m_changed.notify_one();
    m_thread.reset();
    if (m_failure)
        std::rethrow_exception(m_failure);
    const bool whole = m_text && m_text->written() == plan.frames.size() && m_made.data() == plan.frames.data() &&
        plan.interval_ms == pellix_render::motion::frame_interval_ms;
    if (!whole)
        return preview_plan_text(plan);
    auto text = std::move(*m_text).finish();
    m_text.reset();
    m_alongside = true;
    return text;
}

} // namespace pellix_desktop_lib::commands::editor
