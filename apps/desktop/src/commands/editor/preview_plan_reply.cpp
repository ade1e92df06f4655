/*
 * Writes a preview plan as JSON text, in one pass for a short plan and in parallel for a long one.
 * Each worker turns its own slice of frames into a complete array, and the calling thread then
 * strips the brackets and joins the slices inside the text of a plan without frames. Both paths
 * reserve their buffers from the same per-frame estimate.
 */
#include "commands/editor/preview_plan_reply.hpp"

#include <sched.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "commands/editor/large_text.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::commands::editor {
namespace {

using pellix_core::domain::editor::PreviewPlan;

constexpr std::size_t ring_room = 96;

// An upper estimate from element counts and string lengths, without formatting anything; the range
// is half-open, so neighbouring parts share no frame.
std::size_t frames_room(const PreviewPlan& plan, std::size_t first, std::size_t last)
{
    std::size_t room = 0;
    for (std::size_t index = first; index < last; ++index) {
        const auto& frame = plan.frames[index];
        room += preview_plan_frame_room + frame.ripples.size() * ring_room;
        if (frame.cursor)
            room += 6 * frame.cursor->kind.size();
        if (frame.keys)
            room += 6 * frame.keys->text.size();
    }
    return room;
}

} // namespace

std::size_t preview_plan_text_room(const PreviewPlan& plan)
{
    return 64 + frames_room(plan, 0, plan.frames.size());
}

namespace {

// Frames below which a thread of its own costs more than it saves.
constexpr std::size_t frames_a_part = 4096;

// Counts the cores this process may run on, which can be fewer than the machine has. The fallback
// can report 0 when the number is unknown, so both paths return at least 1, which the clamp of the
// part count needs as its upper bound.
std::size_t usable_cores()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&cores)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The frames [first, last) as an array.
pellix_core::json::JsonResult<std::string> frames_text(const PreviewPlan& plan, std::size_t first, std::size_t last)
{
    std::string text = large_text(2 + frames_room(plan, first, last));
    LargeTextOutput output(text);
    pellix_core::json::TextWriter writer(output);
    writer.begin_array();
    for (std::size_t index = first; index < last; ++index)
        pellix_core::json::Codec<pellix_core::domain::editor::FrameSample>::write(writer, plan.frames[index]);
    writer.end_array();
    if (auto written = std::move(writer).finish_output(); !written)
        return std::unexpected(std::move(written).error());
    return text;
}

} // namespace

pellix_core::json::JsonResult<std::string> preview_plan_text(const PreviewPlan& plan)
{
    // Rounds down, so 8,191 frames still make one part and 8,192 make two if two cores are usable;
    // an empty plan is raised to one part.
    const std::size_t parts = std::clamp<std::size_t>(plan.frames.size() / frames_a_part, 1, usable_cores());
    if (parts == 1) {
        std::string text = large_text(preview_plan_text_room(plan));
        LargeTextOutput output(text);
        if (auto written = pellix_core::json::write_text(plan, output); !written)
            return std::unexpected(std::move(written).error());
        return text;
    }

    // A long recording's frames are written in parts side by side, each on a thread of its own,
    // then put together in order: the text is the same as one writer's.
    std::vector<pellix_core::json::JsonResult<std::string>> texts(parts, std::string{});
    // Multiplying before dividing spreads the remainder: 12,289 frames in 3 parts split at 0,
    // 4,096, 8,192 and 12,289.
    const auto bounds = [&](std::size_t part) { return plan.frames.size() * part / parts; };
    {
        // Leaving this block joins the threads, so the results are complete before they are read.
        // Each thread assigns only its own element of a vector that is not resized.
        std::vector<std::jthread> workers;
        for (std::size_t part = 1; part < parts; ++part) {
            const auto write = [&, part] { texts[part] = frames_text(plan, bounds(part), bounds(part + 1)); };
            try {
                workers.emplace_back(write);
            } catch (const std::system_error&) {
                // With no thread to be had, the part is written here instead, so the text still
                // comes out whole.
                write();
            }
        }
        texts[0] = frames_text(plan, 0, bounds(1));
    }

    // The plan's own text without frames, "…"frames":[]}", takes them before its last two bytes.
    auto frameless = pellix_core::json::to_text(PreviewPlan{.interval_ms = plan.interval_ms, .frames = {}});
    if (!frameless)
        return frameless;
    const std::string_view outside = *frameless;
    std::string text = large_text(preview_plan_text_room(plan));
    // Relies on frames being the last member written; the two bytes held back are its closing
    // bracket and the plan's closing brace.
    text.append(outside.substr(0, outside.size() - 2));
    for (std::size_t part = 0; part < parts; ++part) {
        if (!texts[part])
            return std::unexpected(std::move(texts[part]).error());
        if (part > 0)
            text.push_back(',');
        // The part's elements, without its brackets.
        text.append(std::string_view(*texts[part]).substr(1, texts[part]->size() - 2));
    }
    text.append(outside.substr(outside.size() - 2));
    return text;
}

} // namespace pellix_desktop_lib::commands::editor
