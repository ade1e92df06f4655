// The preview plan's reply text: the same text as the plan's own JSON writer's, whether written
// at once, in parts side by side, or while the plan is made; and never more than the room
// reserved for it, so the buffer is written once without growing.

#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/editor/plan_text_writer.hpp"
#include "commands/editor/preview_plan_reply.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::commands::editor {
namespace {

namespace domain = pellix_core::domain::editor;

domain::FrameSample widest_frame(std::uint32_t t)
{
    // Numbers at their longest text, texts that need escaping.
    const double wide = -1.2345678901234567e-300;
    domain::FrameSample frame;
    frame.t = t;
    frame.zoom = frame.focus_x = frame.focus_y = wide;
    frame.cursor = domain::CursorSample{wide, wide, wide, wide, std::string(20, '\x01')};
    frame.ripples = {{wide, wide, wide}, {wide, wide, wide}};
    frame.keys = domain::KeySample{"\x02\"\\Ctrl+Shift+Z", wide};
    frame.camera_scale = frame.camera_flip = frame.face_x = frame.face_y = wide;
    frame.loupe = frame.loupe_x = frame.loupe_y = wide;
    return frame;
}

TEST(PreviewPlanReply, TheTextIsThePlansOwnAndFitsTheRoomReserved)
{
    // A long plan is written in parts on several threads; a short one, or none, at once.
    for (const auto& [widest, frames] : {std::pair{false, 1'000u}, {true, 1'000u}, {false, 0u}, {false, 70'001u}, {true, 40'003u}}) {
        SCOPED_TRACE(testing::Message() << "widest " << widest << ", " << frames << " frames");
        domain::PreviewPlan plan;
        plan.interval_ms = 33;
        for (std::uint32_t index = 0; index < frames; ++index) {
            domain::FrameSample plain;
            plain.t = index * 33;
            plan.frames.push_back(widest ? widest_frame(std::numeric_limits<std::uint32_t>::max() - index) : plain);
        }
        const auto text = preview_plan_text(plan);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, *pellix_core::json::to_text(plan));
        EXPECT_LE(text->size(), preview_plan_text_room(plan));
        EXPECT_EQ(text->capacity(), preview_plan_text_room(plan)) << "the buffer grew";
    }
}

// `frames` frames, reserved exactly as the planner reserves them.
domain::PreviewPlan plan_of(std::uint32_t frames, bool widest)
{
    domain::PreviewPlan plan;
    plan.interval_ms = 33;
    plan.frames.reserve(frames);
    for (std::uint32_t index = 0; index < frames; ++index) {
        domain::FrameSample plain;
        plain.t = index * 33;
        plan.frames.push_back(widest ? widest_frame(index * 33) : plain);
    }
    return plan;
}

// The frames handed on as the planner hands them: a block at a time, then all of them.
void hand_on(const pellix_render::motion::FramesMade& frames_made, const domain::PreviewPlan& plan)
{
    const std::span<const domain::FrameSample> all(plan.frames);
    for (std::size_t made = pellix_render::motion::frames_a_block; made < all.size(); made += pellix_render::motion::frames_a_block)
        frames_made(all.first(made), all.size());
    frames_made(all, all.size());
}

TEST(PlanTextWriter, WritesWhileFramesAreHandedOnTheTextThePlansOwnWriterWrites)
{
    // One frame and fewer than a block, handed on whole at once, are written whole at the end;
    // exactly two blocks; frames past the room reserved for them (rings and shortcut texts), which
    // take a larger buffer part-way.
    struct Case {
        std::uint32_t frames;
        bool widest;
        bool alongside;
    };
    for (const auto& [frames, widest, alongside] :
        {Case{1, false, false}, {1'000, false, false}, {1'025, false, true}, {2'048, false, true}, {5'000, true, true}}) {
        SCOPED_TRACE(testing::Message() << frames << " frames, widest " << widest);
        const domain::PreviewPlan plan = plan_of(frames, widest);
        PlanTextWriter writer;
        hand_on(writer.frames_made(), plan);
        const auto text = writer.finish(plan);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, *pellix_core::json::to_text(plan));
        EXPECT_EQ(writer.wrote_alongside(), alongside);
    }
}

TEST(PlanTextWriter, AnyOtherPlanIsWrittenWholeAtTheEnd)
{
    const domain::PreviewPlan plan = plan_of(3'000, false);
    // Nothing handed on; only part of it; another plan's frames; another spacing.
    domain::PreviewPlan copy = plan;
    domain::PreviewPlan spaced = plan;
    spaced.interval_ms = 40;
    const std::span<const domain::FrameSample> all(plan.frames);
    const std::vector<std::pair<std::function<void(const pellix_render::motion::FramesMade&)>, const domain::PreviewPlan*>> cases{
        {[](const auto&) {}, &plan},
        {[&](const auto& made) { made(all.first(1'024), all.size()); }, &plan},
        {[&](const auto& made) { hand_on(made, copy); }, &plan},
        {[&](const auto& made) { hand_on(made, spaced); }, &spaced},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        PlanTextWriter writer;
        cases[index].first(writer.frames_made());
        const auto text = writer.finish(*cases[index].second);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, *pellix_core::json::to_text(*cases[index].second));
        EXPECT_FALSE(writer.wrote_alongside());
    }
}

TEST(PlanTextWriter, WholeNumbersKeepAFractionAndWhatIsNotFiniteIsNull)
{
    domain::PreviewPlan plan = plan_of(1'500, false);
    plan.frames[1'200].zoom = 2;
    plan.frames[1'200].focus_x = std::numeric_limits<double>::quiet_NaN();
    plan.frames[1'200].focus_y = -std::numeric_limits<double>::infinity();
    plan.frames[1'200].cursor = domain::CursorSample{std::numeric_limits<double>::infinity(), 0.5, 1, 1, "arrow"};
    const std::string expected = R"({"t":39600,"zoom":2.0,"focusX":null,"focusY":null,"cursor":{"x":null,"y":0.5,"scale":1.0,)"
                                 R"("opacity":1.0,"kind":"arrow"},"ripples":[],"keys":null,"cameraScale":1.0,)";
    PlanTextWriter writer;
    hand_on(writer.frames_made(), plan);
    const auto alongside = writer.finish(plan);
    ASSERT_TRUE(alongside.has_value());
    EXPECT_TRUE(writer.wrote_alongside());
    EXPECT_NE(alongside->find(expected), std::string::npos) << alongside->substr(0, 300);
    EXPECT_EQ(*alongside, *preview_plan_text(plan));
}

TEST(PlanTextWriter, ADroppedWriterStopsWhereverThePlanningFailed)
{
    const domain::PreviewPlan plan = plan_of(4'000, false);
    const std::span<const domain::FrameSample> all(plan.frames);
    for (std::size_t made : {std::size_t{0}, std::size_t{2'048}, all.size()}) {
        std::optional<PlanTextWriter> writer(std::in_place);
        if (made > 0)
            writer->frames_made()(all.first(made), all.size());
        writer.reset();
    }
}

} // namespace
} // namespace pellix_desktop_lib::commands::editor
