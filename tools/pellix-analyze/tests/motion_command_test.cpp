// `plan` and `sample` of pellix-analyze on a recording in a scratch library, checked against the
// render service's own plan of the same recording.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_render/motion/sample_at.hpp"
#include "pellix_render/service/render_service.hpp"
#include "pellix_storage/settings/settings_store.hpp"
#include "pellix_testing/fixture_bundle.hpp"
#include "pellix_testing/run_program.hpp"

namespace {

namespace editor = pellix_core::domain::editor;
using pellix_render::service::RenderService;

// Runs the built tool as a separate process, so the tests see its real output and exit code. The
// vector is taken by value, so putting the program's path in front does not alter the caller's
// arguments.
pellix_testing::ProgramResult analyze(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), PELLIX_ANALYZE_PATH);
    return pellix_testing::run_program(arguments);
}

// Holds a scratch bundle and a render service in the test process that works on the same library
// as the tool. Expected texts are computed through that service, so the tests check that the tool
// passes its results on unchanged, not that the motion itself is right.
class MotionCommands : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // bundle that was not created.
        ASSERT_TRUE(bundle.ready());
        // Three samples inside the 100 ms recording: the position moves from (0.25, 0.75) to (0.5,
        // 0.5) and then stays there, which gives the plan some movement.
        bundle.write("cursor.jsonl",
            "{\"t\":0,\"x\":0.25,\"y\":0.75,\"b\":0,\"c\":\"arrow\"}\n"
            "{\"t\":40,\"x\":0.5,\"y\":0.5,\"b\":1,\"c\":\"pointer\"}\n"
            "{\"t\":80,\"x\":0.5,\"y\":0.5,\"b\":0,\"c\":\"pointer\"}\n");
    }

    // What the editor opens the recording with, as the tool finds it.
    editor::EditorProject opened_project() const
    {
        const auto settings = pellix_storage::settings::SettingsStore::load(bundle.data_folder()).get();
        const auto state = service->editor_state(bundle.id(), editor::ProjectDefaults::from_settings(settings));
        EXPECT_TRUE(state.has_value());
        // Falls back to an empty project so that a failure is recorded without reading a missing
        // value. ASSERT_TRUE is not possible here, because it returns void.
        return state ? state->project : editor::EditorProject{};
    }

    editor::PreviewPlan plan_of(const editor::EditorProject& project) const
    {
        auto plan = service->frame_samples(bundle.id(), project);
        EXPECT_TRUE(plan.has_value());
        return plan.value_or(editor::PreviewPlan{});
    }

    // Must stay the first member: the service, the id and the data path below are initialised from
    // it, in the order of declaration.
    pellix_testing::FixtureBundle bundle{{.duration_ms = 100}};
    std::shared_ptr<RenderService> service =
        RenderService::create(bundle.library(), pellix_macos_bridge::ffi::BridgeApi{});
    std::string id = bundle.id().to_string();
    std::string data = bundle.data_folder().string();
};

TEST_F(MotionCommands, PlanPrintsTheServicesPlanForTheOpenedOrTheGivenDocument)
{
    const auto opened = analyze({"plan", id, "--data", data});
    EXPECT_EQ(opened.exit_code, 0) << opened.errors;
    const editor::PreviewPlan plan = plan_of(opened_project());
    // Stops the test on an unexpected plan; without it, two empty plans would compare as equal and
    // prove nothing.
    ASSERT_EQ(plan.frames.size(), 4u);
    // The added line feed is the one the tool prints after a result.
    EXPECT_EQ(opened.output, *plan.serialize() + "\n");

    // A document of its own: smooth cursor and a zoom from the start.
    editor::EditorProject project = opened_project();
    project.style.cursor.smoothing = 0.8;
    // The region runs from 0 to 100, the full duration of the fixture, so it bears on the whole
    // plan.
    project.zoom.regions = {{0, 100, 2, editor::zoom_focus::Point{0.2, 0.8}, false}};
    bundle.write("mine.json", *project.serialize());
    const auto given = analyze({"plan", id, bundle.file("mine.json").string(), "--data", data});
    EXPECT_EQ(given.exit_code, 0) << given.errors;
    EXPECT_EQ(given.output, *plan_of(project).serialize() + "\n");
    // Shows that the edits really change the plan. If both outputs were equal, the check above
    // could not tell whether the tool had read the file at all.
    EXPECT_NE(given.output, opened.output);
}

TEST_F(MotionCommands, SamplePrintsTheMotionBlendedAtThatTime)
{
    const editor::PreviewPlan plan = plan_of(opened_project());
    // Covers the start, a whole and a fractional time inside the recording, and one far beyond its
    // 100 ms end.
    for (const char* ms : {"0", "50", "49.5", "100000"}) {
        SCOPED_TRACE(ms);
        const auto sampled = analyze({"sample", id, ms, "--data", data});
        EXPECT_EQ(sampled.exit_code, 0) << sampled.errors;
        EXPECT_EQ(sampled.output, *pellix_core::json::to_text(pellix_render::motion::sample_at(plan, std::stod(ms))) + "\n");
    }
}

TEST_F(MotionCommands, BadInputIsReportedWithNothingPrinted)
{
    // The error is compared by its beginning, so the rest of a message may vary. Exit code 1
    // stands for a failure while working, 2 for a bad command line.
    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
        std::string error_start;
    };
    // A well-formed id that the library does not hold: it passes parsing, so the failure comes
    // from the lookup.
    const std::string unknown = "0b7c3a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";
    const Case cases[] = {
        {{"plan", unknown, "--data", data}, 1, "pellix-analyze: not found"},
        {{"sample", unknown, "10", "--data", data}, 1, "pellix-analyze: not found"},
        {{"plan", id, bundle.file("missing.json").string(), "--data", data}, 1, "pellix-analyze: "},
        {{"plan", id, data}, 2, "pellix-analyze: plan takes a recording id"},
        {{"sample", id, "ten", "--data", data}, 2, "pellix-analyze: the time must be a number of milliseconds"},
        {{"sample", id, "--data", data}, 2, "pellix-analyze: sample takes a recording id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto result = analyze(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code);
        // Matters most for plan, which streams its output: nothing may have been written before
        // the error was found.
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors.substr(0, c.error_start.size()), c.error_start) << result.errors;
    }
}

} // namespace
