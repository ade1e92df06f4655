// The preview plan's reply text: the same text as the plan's own JSON writer's, whether written
// at once or in parts side by side, and never more than the room reserved for it, so the buffer
// is written once without growing.

#include <limits>
#include <string>

#include <gtest/gtest.h>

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

} // namespace
} // namespace pellix_desktop_lib::commands::editor
